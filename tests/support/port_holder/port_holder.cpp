// Another program on a TCP port: listens on 127.0.0.1:<port>, prints
// "listening" (or "busy" and exits 2 when the port is taken), answers every
// connection with "not-the-key" and closes it, and ends when its standard
// input reaches its end. Tests run it as this user or, on Linux, as another
// user (setpriv), to hold the SDK hand-off port before the application does.
//
//   vesk_port_holder <port>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    bool valid = false;
    const uint port = arguments.size() == 2 ? arguments[1].toUInt(&valid) : 0;
    if (!valid || port == 0 || port > 65535) {
        std::fputs("usage: vesk_port_holder <port>\n", stderr);
        return 1;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(port))) {
        std::puts("busy");
        std::fflush(stdout);
        return 2;
    }
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&server] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write("not-the-key");
            socket->disconnectFromHost();
        }
    });
    // A blocking read works on every platform's pipes, where a notifier on
    // standard input does not.
    QThread *watcher = QThread::create([] {
        while (std::fgetc(stdin) != EOF) { }
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    });
    watcher->start();
    std::puts("listening");
    std::fflush(stdout);
    const int status = app.exec();
    watcher->wait();
    delete watcher;
    return status;
}
