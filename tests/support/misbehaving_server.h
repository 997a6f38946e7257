#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>

// A loopback HTTP server of its own thread for answers the stand-in servers
// do not give: a body without end, a length announced and never sent, an
// answer that never comes. It writes as fast as the connection takes, so a
// client that reads on too long shows it in what was sent. The client's side
// is never touched: what it held is told by what the server got to send.
class MisbehavingServer {
public:
    struct Answer {
        // Status line and header fields, each ending in CRLF; the empty line
        // that ends the head is added. Empty: nothing at all is sent.
        QByteArray head;
        // Bytes of body after the head; -1 for a body without end.
        qint64 bodyBytes = 0;
        // Filled with this, repeated (a PNG's bytes for a body that is one).
        QByteArray body = QByteArray(1, 'x');
        // After the body, the connection stays open until the client closes
        // it; otherwise the server closes it.
        bool holdOpen = false;
    };

    MisbehavingServer();
    ~MisbehavingServer();

    // Listens on 127.0.0.1 on a free port; false when it cannot.
    bool start();
    quint16 port() const { return m_port; }
    QByteArray url(const QByteArray &path) const;

    // What a client that kept to `limit` bytes may still have let the server
    // send: Qt's own buffer of a reply, the server's queue, and what the
    // system holds of a connection between the two ends.
    static qint64 mostSentWithin(qint64 limit);

    // How a request for `path` is answered; a path without an answer gets a 404.
    void answer(const QByteArray &path, const Answer &answer);

    // Body bytes the system took from the server for its clients so far, and
    // the paths asked for, in order.
    qint64 bodyBytesSent() const { return m_sent->load(); }
    QList<QByteArray> requested() const;
    // Connections the client has closed.
    int closedConnections() const { return m_closed->load(); }

    // The most a connection had waiting to go out: what the server adds to
    // what the client and the system hold.
    static constexpr qint64 queuedBytes = 256 * 1024;

private:
    class Worker;
    QThread m_thread;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
    std::shared_ptr<std::atomic<qint64>> m_sent = std::make_shared<std::atomic<qint64>>(0);
    std::shared_ptr<std::atomic<int>> m_closed = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<QMutex> m_lock = std::make_shared<QMutex>();
    std::shared_ptr<QMap<QByteArray, Answer>> m_answers = std::make_shared<QMap<QByteArray, Answer>>();
    std::shared_ptr<QList<QByteArray>> m_requested = std::make_shared<QList<QByteArray>>();
};
