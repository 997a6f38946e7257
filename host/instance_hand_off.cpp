#include "instance_hand_off.h"

#include "hand_off_frame.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include "windows_identity.h"
#else
#include <unistd.h>
#endif

namespace {

constexpr char accepted = 1;
constexpr char refused = 0;
// Between attempts while the running instance is still coming up.
constexpr unsigned long retryPauseMs = 20;

QString baseName()
{
#ifdef Q_OS_WIN
    // Pipe names are global to the machine, so the user and the session
    // both go into the name.
    return QStringLiteral("VeskVovaredu-%1-%2")
        .arg(QString::fromStdWString(WindowsIdentity::userSid()), QString::number(WindowsIdentity::sessionId()));
#else
    QString session = qEnvironmentVariable("XDG_SESSION_ID");
    session.removeIf([](QChar c) { return !c.isLetterOrNumber(); });
    return QStringLiteral("vesk-vovaredu-%1-%2")
        .arg(QString::number(::getuid()), session.isEmpty() ? QStringLiteral("nosession") : session);
#endif
}

// The folder that holds the lock, and on Linux the socket: only its user
// may enter it.
QString privateFolder()
{
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
#endif
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

QString InstanceHandOff::serverName()
{
#ifdef Q_OS_WIN
    return baseName();
#else
    return QDir(privateFolder()).filePath(baseName());
#endif
}

QString InstanceHandOff::lockFilePath()
{
    return QDir(privateFolder()).filePath(baseName() + QStringLiteral(".lock"));
}

InstanceHandOff::InstanceHandOff(QObject *parent)
    : QObject(parent)
    , m_lock(lockFilePath())
{
    // The lock lives as long as the instance, however long that is; only a
    // holder that no longer runs makes it stale.
    m_lock.setStaleLockTime(0);
}

InstanceHandOff::~InstanceHandOff()
{
    m_server.reset();
}

bool InstanceHandOff::claim()
{
    if (!m_claimed)
        m_claimed = m_lock.tryLock(0);
    return m_claimed;
}

bool InstanceHandOff::heldElsewhere() const
{
    return !m_claimed && m_lock.error() == QLockFile::LockFailedError;
}

InstanceHandOff::Outcome InstanceHandOff::handOff(const QString &link, QDeadlineTimer deadline)
{
    const QByteArray message = HandOffFrame::encode(link.toUtf8());
    for (;;) {
        if (claim())
            return Outcome::Claimed;
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(remainingMs(deadline))) {
            socket.write(message);
            socket.waitForBytesWritten(remainingMs(deadline));
            while (
                socket.bytesAvailable() < 1 && socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
                socket.waitForReadyRead(remainingMs(deadline));
            char reply = refused;
            if (socket.getChar(&reply))
                return reply == accepted ? Outcome::Delivered : Outcome::Refused;
            // Connected but silent until the deadline: whether it will ever
            // read the link is unknown, so the link is not counted as passed.
            if (socket.state() == QLocalSocket::ConnectedState)
                return Outcome::NotResponding;
            // Closed without an answer: it is shutting down, and its lock
            // may be free in a moment.
        }
        if (deadline.hasExpired())
            return claim() ? Outcome::Claimed : Outcome::Unanswered;
        QThread::msleep(qMin<unsigned long>(retryPauseMs, ulong(remainingMs(deadline))));
    }
}

bool InstanceHandOff::listen()
{
    if (m_server)
        return true;
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Connected before listening: on Windows a later start that reaches the
    // pipe while it is being set up is announced from within listen(), and
    // would otherwise wait, unanswered, for a signal that never comes.
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceHandOff::acceptConnections);
    bool listening = m_server->listen(serverName());
    if (!listening && m_server->serverError() == QAbstractSocket::AddressInUseError) {
        // We hold the lock, so whatever is there was left by a process that
        // crashed.
        QLocalServer::removeServer(serverName());
        listening = m_server->listen(serverName());
    }
    if (!listening) {
        m_error = m_server->errorString();
        m_server.reset();
        return false;
    }
    return true;
}

void InstanceHandOff::stopListening()
{
    m_server.reset();
}

void InstanceHandOff::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Never buffer more than one message can hold.
        socket->setReadBufferSize(HandOffFrame::headerBytes + HandOffFrame::maxPayloadBytes);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(connectionTimeoutMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        readMessage(socket);
    }
}

void InstanceHandOff::readMessage(QLocalSocket *socket)
{
    const HandOffFrame::Reading reading = HandOffFrame::read(socket->peek(socket->bytesAvailable()));
    if (reading.state == HandOffFrame::Reading::State::Incomplete)
        return;
    const bool ok = reading.state == HandOffFrame::Reading::State::Accepted;
    answer(socket, ok);
    if (!ok)
        return;
    if (!reading.link.isEmpty())
        emit linkReceived(reading.link);
    emit raiseRequested();
}

void InstanceHandOff::answer(QLocalSocket *socket, bool taken)
{
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    socket->putChar(taken ? accepted : refused);
    socket->disconnectFromServer();
}
