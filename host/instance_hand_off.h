#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class LocalListener;
class QLocalSocket;

// Keeps one running instance per user and session and carries a later
// start's link to it.
//
// A lock file decides which process is the running instance; that process
// listens on a local server that only its own user may reach. A later start
// sends one message (HandOffFrame) and reads a one-byte answer: 1 taken,
// 0 refused. Each side first makes sure that the other runs as its user.
//
// On Linux the lock and the socket lie in a folder that this user owns and
// alone may enter: the runtime folder, or else a folder of our own in the
// user's cache folder. A shared folder such as /tmp is never used: another
// user could plant a lock and a socket there under the name we look for.
class InstanceHandOff : public QObject {
    Q_OBJECT

public:
    // A client that has not finished its message by then is dropped.
    static constexpr int connectionTimeoutMs = 5000;

    enum class Outcome {
        Delivered, // the running instance has the message
        Refused, // the running instance read it and turned it down
        Claimed, // the running instance went away; this process took its place
        Unanswered, // another process holds the lock but never answered
        NotResponding, // the running instance took the connection but never acknowledged
        OtherUser, // what answered runs as another user; nothing was sent to it
    };

    // Carries the user and the session, so that neither another user nor
    // another login of the same user is ever reached. On Linux it is the
    // socket's path in the private folder; empty when there is none.
    QString serverName() const;
    QString lockFilePath() const;

    explicit InstanceHandOff(QObject *parent = nullptr);
    ~InstanceHandOff() override;

    // Takes the lock without waiting; true when this process is (now) the
    // running instance. A lock left by a process that no longer runs is taken
    // over. Also true when there is no private folder for the lock at all:
    // every start is then its own instance, and listen() says why.
    bool claim();
    bool isClaimed() const { return m_claimed; }
    // True when a live process holds the lock (rather than the lock file
    // being out of reach).
    bool heldElsewhere() const;

    // A later start: hands `link` (empty for none) to the running instance.
    // Works with blocking calls, so no event loop needs to run. While the
    // running instance is still coming up (lock taken, nobody listening
    // yet), connecting is retried until the deadline.
    Outcome handOff(const QString &link, QDeadlineTimer deadline);

    // The running instance: starts listening, replacing a server left behind
    // by a process that crashed. Needs the application object. False, with
    // errorString(), when nothing listens.
    bool listen();
    QString errorString() const { return m_error; }
    // Stops listening while the application object still exists; the lock
    // is kept until this object goes.
    void stopListening();

signals:
    // An accepted link of our scheme.
    void linkReceived(const QString &link);
    // Any accepted message, with or without a link.
    void raiseRequested();

private:
    void acceptConnection(QLocalSocket *socket);
    void readMessage(QLocalSocket *socket);
    void answer(QLocalSocket *socket, bool accepted);

    // Where the lock (and on Linux the socket) lies; empty when no folder
    // fit. Fixed for the object's life, so that the lock and the server
    // never part.
    QString m_folder;
    QLockFile m_lock;
    bool m_claimed = false;
    // Declared after the lock so that it closes first: a new instance could
    // otherwise take the lock and have its fresh server removed by ours.
    std::unique_ptr<LocalListener> m_server;
    QString m_error;
};
