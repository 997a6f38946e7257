#include "misbehaving_server.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

class MisbehavingServer::Worker : public QObject {
public:
    Worker(std::shared_ptr<std::atomic<qint64>> sent, std::shared_ptr<std::atomic<int>> closed,
        std::shared_ptr<QMutex> lock, std::shared_ptr<QMap<QByteArray, Answer>> answers,
        std::shared_ptr<QList<QByteArray>> requested)
        : m_sent(std::move(sent))
        , m_closed(std::move(closed))
        , m_lock(std::move(lock))
        , m_answers(std::move(answers))
        , m_requested(std::move(requested))
    {
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        if (!m_server->listen(QHostAddress::LocalHost))
            return 0;
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                serve(socket);
        });
        return m_server->serverPort();
    }

private:
    struct Connection {
        QByteArray head;
        bool answered = false;
        Answer answer;
        qint64 left = 0;
        qint64 headLeft = 0;
    };

    void serve(QTcpSocket *socket)
    {
        // A small send buffer, so that little waits in the system on this side.
        socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 64 * 1024);
        auto connection = std::make_shared<Connection>();
        // A client that resets the connection may end it with an error alone
        // (Windows does), or with both.
        const auto closed = std::make_shared<bool>(false);
        const auto gone = [this, socket, closed] {
            if (*closed)
                return;
            *closed = true;
            ++*m_closed;
            socket->deleteLater();
        };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, gone);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, gone);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, connection] {
            if (connection->answered) {
                socket->readAll();
                return;
            }
            connection->head += socket->readAll();
            if (!connection->head.contains("\r\n\r\n"))
                return;
            connection->answered = true;
            const QByteArray path = connection->head.split(' ').value(1);
            {
                QMutexLocker locked(m_lock.get());
                m_requested->append(path);
                connection->answer = m_answers->value(
                    path, Answer{"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n", 0, QByteArray(1, 'x'), false});
            }
            if (connection->answer.head.isEmpty())
                return;
            const QByteArray head = connection->answer.head + "\r\n";
            connection->headLeft = head.size();
            connection->left = connection->answer.bodyBytes;
            socket->write(head);
            pump(socket, *connection);
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket, connection](qint64 written) {
            const qint64 ofHead = std::min(written, connection->headLeft);
            connection->headLeft -= ofHead;
            *m_sent += written - ofHead;
            pump(socket, *connection);
        });
    }

    // Keeps a little queued, so that the system never waits for the server.
    void pump(QTcpSocket *socket, Connection &connection)
    {
        const QByteArray &piece = connection.answer.body;
        while (connection.left != 0 && socket->bytesToWrite() < queuedBytes) {
            qint64 size = 64 * 1024 / piece.size() * piece.size();
            if (connection.left > 0)
                size = std::min(size, connection.left);
            QByteArray chunk = piece.repeated(qsizetype(size / piece.size() + 1)).left(qsizetype(size));
            socket->write(chunk);
            if (connection.left > 0)
                connection.left -= size;
        }
        if (connection.left == 0 && socket->bytesToWrite() == 0 && !connection.answer.holdOpen
            && connection.headLeft == 0)
            socket->disconnectFromHost();
    }

    QTcpServer *m_server = nullptr;
    std::shared_ptr<std::atomic<qint64>> m_sent;
    std::shared_ptr<std::atomic<int>> m_closed;
    std::shared_ptr<QMutex> m_lock;
    std::shared_ptr<QMap<QByteArray, Answer>> m_answers;
    std::shared_ptr<QList<QByteArray>> m_requested;
};

MisbehavingServer::MisbehavingServer() = default;

MisbehavingServer::~MisbehavingServer()
{
    if (m_worker)
        QMetaObject::invokeMethod(
            m_worker, [worker = m_worker] { delete worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

bool MisbehavingServer::start()
{
    m_worker = new Worker(m_sent, m_closed, m_lock, m_answers, m_requested);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(
        m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
    return m_port != 0;
}

QByteArray MisbehavingServer::url(const QByteArray &path) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + path;
}

void MisbehavingServer::answer(const QByteArray &path, const Answer &answer)
{
    QMutexLocker locked(m_lock.get());
    m_answers->insert(path, answer);
}

QList<QByteArray> MisbehavingServer::requested() const
{
    QMutexLocker locked(m_lock.get());
    return *m_requested;
}

qint64 MisbehavingServer::mostSentWithin(qint64 limit)
{
    // The receiver's buffer grows up to the kernel's largest, plus the
    // sender's.
    qint64 system = 32 * 1024 * 1024;
    QFile file(QStringLiteral("/proc/sys/net/ipv4/tcp_rmem"));
    if (file.open(QIODevice::ReadOnly)) {
        const qint64 largest = file.readAll().simplified().split(' ').value(2).toLongLong();
        if (largest > 0)
            system = largest + 1024 * 1024;
    }
    return limit + system + 2 * 1024 * 1024 + queuedBytes;
}
