#include "instance_hand_off.h"

#include "hand_off_frame.h"
#include "local_listener.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#ifdef Q_OS_WIN
#include "windows_identity.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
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

#ifndef Q_OS_WIN
// A real folder (lstat: a link to one does not pass, whoever may change it)
// that this user owns and nobody else may enter or write.
bool isOwnPrivateFolder(const QString &path)
{
    struct stat info { };
    return QDir::isAbsolutePath(path) && ::lstat(QFile::encodeName(path).constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 07777) == S_IRWXU;
}
#endif

// The folder that holds the lock, and on Linux the socket: only its user
// may enter it. Empty when there is none.
QString privateFolder()
{
#ifdef Q_OS_WIN
    return QDir::tempPath();
#else
    // Cleaned first: with a trailing slash lstat would follow a link.
    const QString runtime = QDir::cleanPath(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (isOwnPrivateFolder(runtime))
        return runtime;
    // No runtime folder of the user's own (started through su or sudo, by
    // cron, in some X sessions): a folder of ours in the user's cache folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir().mkpath(cache))
        return {};
    const QString own = QDir(cache).filePath(QStringLiteral("vesk-vovaredu-run"));
    const QByteArray native = QFile::encodeName(own);
    if (::mkdir(native.constData(), S_IRWXU) == 0) {
        // Past the umask, and only on the folder just made, never through a
        // link put in its place.
        const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            ::fchmod(fd, S_IRWXU);
            ::close(fd);
        }
    }
    // One that was there already is used only if it is still ours alone.
    return isOwnPrivateFolder(own) ? own : QString();
#endif
}

int remainingMs(const QDeadlineTimer &deadline)
{
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

} // namespace

QString InstanceHandOff::serverName() const
{
#ifdef Q_OS_WIN
    return baseName();
#else
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(baseName());
#endif
}

QString InstanceHandOff::lockFilePath() const
{
    return m_folder.isEmpty() ? QString() : QDir(m_folder).filePath(baseName() + QStringLiteral(".lock"));
}

InstanceHandOff::InstanceHandOff(QObject *parent)
    : QObject(parent)
    , m_folder(privateFolder())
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
    if (m_folder.isEmpty()) {
        m_claimed = true;
        m_error = QStringLiteral("there is no folder that belongs to this user alone to pass them through");
    }
    if (!m_claimed)
        m_claimed = m_lock.tryLock(0);
    return m_claimed;
}

bool InstanceHandOff::heldElsewhere() const
{
    return !m_claimed && !m_folder.isEmpty() && m_lock.error() == QLockFile::LockFailedError;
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
            // Not even the link's length goes to another user's server.
            if (!LocalListener::peerIsThisUser(socket))
                return Outcome::OtherUser;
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
    if (m_folder.isEmpty())
        return false; // m_error says why
    m_server = std::make_unique<LocalListener>();
    // Connected before listening: on Windows a later start that reaches the
    // pipe while it is being set up is announced from within listen(), and
    // would otherwise wait, unanswered, for a signal that never comes.
    connect(m_server.get(), &LocalListener::connected, this, &InstanceHandOff::acceptConnection);
    // We hold the lock, so a socket already there was left by a process
    // that crashed, and the listener replaces it.
    if (!m_server->listen(serverName())) {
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

void InstanceHandOff::acceptConnection(QLocalSocket *socket)
{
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
