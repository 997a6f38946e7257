#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLocalServer;
class QLocalSocket;

// The running instance's end of the hand-off: a local server (Linux: a
// socket file, Windows: a named pipe) that only this user may reach, and
// that hands on only connections of this user.
//
// On Windows the pipe's first instance is created so that it fails when the
// name exists already: whoever holds the name first would otherwise receive
// every later start's link.
class LocalListener : public QObject {
    Q_OBJECT

public:
    explicit LocalListener(QObject *parent = nullptr);
    ~LocalListener() override;

    // False, with errorString(), when nothing listens. On Linux a socket
    // left at `name` by a process that crashed is replaced: the caller holds
    // the lock that makes it the only one to listen there.
    bool listen(const QString &name);
    QString errorString() const { return m_error; }

    // True when the other end of a connected socket runs as this process's
    // user: on Linux its credentials (SO_PEERCRED), on Windows the pipe's
    // server process's token (for a client's socket). False when that
    // cannot be established.
    static bool peerIsThisUser(const QLocalSocket &socket);

signals:
    // A connection of this user; the socket is a child of the listener.
    void connected(QLocalSocket *socket);

private:
    QString m_error;
#ifdef Q_OS_WIN
    struct Instance;
    bool addInstance(bool first);
    void instanceSignalled(Instance *instance);
    void takeConnection(Instance *instance);
    void closeInstances();
    std::wstring m_path;
    std::vector<std::unique_ptr<Instance>> m_instances;
#else
    void acceptConnections();
    std::unique_ptr<QLocalServer> m_server;
#endif
};
