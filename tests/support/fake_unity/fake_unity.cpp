// A stand-in for the Unity editor. It appends one JSON line to a record
// file for each start (its process id, arguments and working directory)
// and, started as the editor with VESK_FAKE_UNITY_CONNECT=1, connects to
// the SDK hand-off port as the SDK would and records the bytes it received.
//
// Environment:
//   VESK_FAKE_UNITY_RECORD       the record file (default: unity-record.jsonl beside the program)
//   VESK_FAKE_UNITY_CONNECT=1    the editor start connects to 127.0.0.1:9067
//   VESK_FAKE_UNITY_IMPORT_WAIT=1  the import run stays until it is killed (at most two minutes)

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>

namespace {

QString recordPath()
{
    const QString fromEnvironment = qEnvironmentVariable("VESK_FAKE_UNITY_RECORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/unity-record.jsonl");
}

void record(QJsonObject entry)
{
    entry.insert(QStringLiteral("pid"), QCoreApplication::applicationPid());
    QFile file(recordPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // One write per line, so that lines of several stand-ins do not mix.
    file.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    record({{QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)},
        {QStringLiteral("workingDirectory"), QDir::currentPath()}});

    if (arguments.contains(QStringLiteral("-importPackage"))) {
        if (qEnvironmentVariable("VESK_FAKE_UNITY_IMPORT_WAIT") == QStringLiteral("1")) {
            for (int i = 0; i < 1200; ++i)
                QThread::msleep(100);
        }
        return 0;
    }
    const bool editorStart
        = arguments.contains(QStringLiteral("-projectPath")) && arguments.contains(QStringLiteral("-batchmode"));
    if (!editorStart || qEnvironmentVariable("VESK_FAKE_UNITY_CONNECT") != QStringLiteral("1"))
        return 0;

    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), 9067);
    if (!socket.waitForConnected(30000)) {
        record({{QStringLiteral("connectFailed"), socket.errorString()}});
        return 1;
    }
    QByteArray received;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(30000))
        received += socket.readAll();
    received += socket.readAll();
    record({{QStringLiteral("receivedHex"), QString::fromLatin1(received.toHex())}});
    return 0;
}
