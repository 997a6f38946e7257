#include "unity_controller.h"

#include "debug_log.h"
#include "error_surface.h"
#include "off_thread.h"
#include "peer_ownership.h"
#include "process_runner.h"
#include "settings.h"
#include "unity_model.h"
#include "user_error.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

// The translated text names only the folder; the reason goes into the second, untranslated text.
UserError folderError(const QString &folder, const QString &why)
{
    return UserError(
        QCoreApplication::translate("UnityController", "The Unity editors folder %1 cannot be read.").arg(folder),
        QStringLiteral("Listing the Unity editors folder %1: %2").arg(folder, why), UserError::Kind::Unexpected);
}

// Runs off the window's thread: a folder on a slow drive must not stall it.
QStringList listFolder(const QString &folder)
{
    const QFileInfo info(folder);
    // QDir gives an empty list for a folder it cannot read, which would look like a folder without
    // editors. These checks turn that into an error with its reason.
    if (!info.exists())
        throw folderError(folder, QStringLiteral("it does not exist"));
    if (!info.isDir())
        throw folderError(folder, QStringLiteral("it is not a folder"));
    // Unsorted: the file system's own order.
    const QDir dir(folder);
    if (!dir.isReadable())
        throw folderError(folder, QStringLiteral("it may not be listed"));
    // Plain files and hidden or system entries are included, so a path in the result need not be
    // an editor.
    const QFileInfoList entries
        = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    QStringList paths;
    paths.reserve(entries.size());
    for (const QFileInfo &entry : entries)
        paths.append(entry.filePath());
    return paths;
}

// Returns a reference to the pointer so that startServer can fill it in; it is null until then.
QTcpServer *&server()
{
    static QTcpServer *instance = nullptr;
    return instance;
}

// Who connected is asked of the system off the window's thread. A few
// checks run at once, so that a flood of another user's connections takes
// no more than that from the thread pool; the connections behind them wait
// their turn in a short queue, so that our own SDK arriving in the middle of
// the flood is still answered as soon as the checks ahead of it are done
// (each takes a fraction of a millisecond). Beyond the queue a connection is
// closed unanswered: holding it would hold a socket for every one the flood
// makes.
constexpr int checksInFlight = 2;
constexpr int checksWaiting = 64;

struct Checks {
    int inFlight = 0;
    QQueue<QPointer<QTcpSocket>> waiting;
    quint64 refused = 0;
};

Checks &checks()
{
    static Checks instance;
    return instance;
}

// Another user's program, or one that has gone: it learns nothing, not even
// that we noticed. A flood is logged now and then, not line by line.
void refuse(QTcpSocket *socket, bool otherUser)
{
    if (otherUser) {
        const quint64 refused = ++checks().refused;
        if (refused == 1 || refused % 1000 == 0)
            debugLog(QStringLiteral("Unity hand-off: refused connections from other users' programs: %1").arg(refused));
    }
    socket->abort();
    socket->deleteLater();
}

void answer(QTcpSocket *socket)
{
    // A sign-out while the check ran: the port answers nobody.
    if (!UnityController::account().apiKey()) {
        refuse(socket, false);
        return;
    }
    UnityModel::instance()->setConnected();
    socket->write(UnityController::handOffMessage());
    socket->flush();
    // Closes once the message is written.
    socket->disconnectFromHost();
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
}

void startCheck(QTcpSocket *socket);

void startWaiting()
{
    Checks &state = checks();
    while (state.inFlight < checksInFlight && !state.waiting.isEmpty()) {
        const QPointer<QTcpSocket> next = state.waiting.dequeue();
        if (next && next->state() == QAbstractSocket::ConnectedState)
            startCheck(next);
    }
}

void startCheck(QTcpSocket *socket)
{
    ++checks().inFlight;
    const PeerOwnership::Connection connection = PeerOwnership::Connection::of(*socket);
    // The server lives for the process: the count comes down even when the
    // socket has gone meanwhile.
    QCoro::connect(offThread([connection] { return PeerOwnership::isOwnUser(connection); }), server(),
        [socket = QPointer<QTcpSocket>(socket)](bool ownUser) {
            --checks().inFlight;
            if (socket) {
                if (ownUser)
                    answer(socket);
                else
                    refuse(socket, true);
            }
            startWaiting();
        });
}

void handOff(QTcpSocket *socket)
{
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // The client sends nothing; while it waits for its check, whatever it
    // sends is not taken in beyond this.
    socket->setReadBufferSize(256);
    if (!UnityController::account().apiKey()) {
        refuse(socket, false);
        return;
    }
    Checks &state = checks();
    if (state.inFlight < checksInFlight)
        startCheck(socket);
    else if (state.waiting.size() < checksWaiting)
        state.waiting.enqueue(socket);
    else
        refuse(socket, false);
}

QString portHeldText()
{
    return QCoreApplication::translate("UnityController",
        "Unity cannot receive the API key while another program holds port 9067. Close that program and sign in "
        "again.");
}

// Our bind failed because the port is taken: by another instance of ours,
// which answers the SDK itself, or by someone else, who would receive the
// SDK's connection instead of us. One look at a time.
void checkPortHolder(QTcpServer *instance)
{
    static bool looking = false;
    if (looking)
        return;
    looking = true;
    QCoro::connect(offThread([] { return PeerOwnership::portHolder(UnityController::handOffPort); }), instance,
        [instance](PeerOwnership::Holder holder) {
            looking = false;
            if (instance->isListening())
                return;
            switch (holder) {
            case PeerOwnership::Holder::ThisProgram:
                debugLog(QStringLiteral("Unity hand-off: port 9067 is held by another instance of this application, "
                                        "which answers the SDK"));
                return;
            case PeerOwnership::Holder::Nobody:
                // Let go of meanwhile.
                if (instance->listen(QHostAddress(QHostAddress::LocalHost), UnityController::handOffPort))
                    return;
                break;
            case PeerOwnership::Holder::Other:
                break;
            }
            ErrorSurface::instance()->report(UserError(portHeldText(),
                QStringLiteral("Unity hand-off: port 9067 is held by a program that is not this application"),
                UserError::Kind::Unexpected));
        });
}

} // namespace

std::optional<QString> UnityController::path()
{
    return Settings::editorsFolder();
}

QCoro::Task<QStringList> UnityController::editors()
{
    const std::optional<QString> folder = path();
    if (!folder)
        co_return QStringList();
    // The closure holds its own copy of the folder, so the listing does not lean on this
    // coroutine's variables.
    auto listing = offThread([folder = *folder] { return listFolder(folder); });
    QStringList paths = co_await std::move(listing);
    co_return paths;
}

QCoro::Task<QStringList> UnityController::editorNames()
{
    auto listing = editors();
    const QStringList paths = co_await std::move(listing);
    QStringList names;
    names.reserve(paths.size());
    // Each entry is a copy because replace() changes it in place. "D:\Editors\A" becomes
    // "D:/Editors/A" and yields "A".
    for (QString entry : paths)
        names.append(entry.replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/')).last());
    co_return names;
}

// Only joins the parts, without looking at the disk; openUnityProject checks that the file exists.
// On Windows "D:/Editors" and "A" give "D:/Editors/A/Editor/Unity.exe".
std::optional<QString> UnityController::editorExecutable(const QString &editorName)
{
    const std::optional<QString> folder = path();
    if (!folder)
        return std::nullopt;
#ifdef Q_OS_WIN
    const QString program = QStringLiteral("Editor/Unity.exe");
#else
    const QString program = QStringLiteral("Editor/Unity");
#endif
    return *folder + QLatin1Char('/') + editorName + QLatin1Char('/') + program;
}

QStringList UnityController::importArguments(const QString &packagePath, const QString &buildTarget)
{
    // "-projectPath" takes no value: the project is the working directory.
    QStringList arguments{QStringLiteral("-importPackage"),
        QString(packagePath).replace(QLatin1Char('\\'), QLatin1Char('/')), QStringLiteral("-projectPath"),
        QStringLiteral("-quit"), QStringLiteral("-batchMode")};
    if (!buildTarget.isEmpty())
        arguments << QStringLiteral("-buildTarget") << buildTarget;
    return arguments;
}

QStringList UnityController::startArguments(const QString &buildTarget)
{
    QStringList arguments{QStringLiteral("-projectPath"), QStringLiteral("-batchmode")};
    if (!buildTarget.isEmpty())
        arguments << QStringLiteral("-buildTarget") << buildTarget;
    return arguments;
}

QCoro::Task<> UnityController::openUnityProject(
    QString editorName, QString projectFolder, std::optional<QString> packagePath, QString buildTarget)
{
    const std::optional<QString> program = editorExecutable(editorName);
    if (!program)
        throw UserError(QCoreApplication::translate("UnityController", "Choose the Unity editors folder first."),
            QStringLiteral("Opening a Unity project: no editors folder is set"), UserError::Kind::Unexpected);
    if (!QFileInfo(*program).isFile())
        throw UserError(
            QCoreApplication::translate("UnityController", "The Unity editor %1 was not found.").arg(editorName),
            QStringLiteral("Opening a Unity project: %1 does not exist").arg(*program), UserError::Kind::Unexpected);

    if (packagePath) {
        auto importing
            = ProcessRunner::instance().run(*program, importArguments(*packagePath, buildTarget), projectFolder);
        co_await std::move(importing);
    }
    // "Close Unity" during the import cancels the launch.
    if (!UnityModel::isOpen())
        co_return;
    ProcessRunner::instance().startDetached(*program, startArguments(buildTarget), projectFolder);
}

QByteArray UnityController::handOffMessage()
{
    QByteArray message = account().apiKey().value_or(QString()).toUtf8();
    message.append('\n');
    const std::optional<qint64> id = UnityModel::selectedAvatarId();
    message.append(id ? QByteArray::number(*id) : QByteArrayLiteral("null"));
    return message;
}

void UnityController::startServer()
{
    QTcpServer *&instance = server();
    if (!instance) {
        instance = new QTcpServer(QCoreApplication::instance());
        // One connection is handled to its end before the next is taken.
        QObject::connect(instance, &QTcpServer::newConnection, instance, [instance] {
            while (QTcpSocket *socket = instance->nextPendingConnection())
                handOff(socket);
        });
    }
    if (instance->isListening())
        return;
    if (instance->listen(QHostAddress(QHostAddress::LocalHost), handOffPort))
        return;
    if (instance->serverError() == QAbstractSocket::AddressInUseError)
        checkPortHolder(instance);
    else
        debugLog(QStringLiteral("Unity hand-off: cannot listen on 127.0.0.1:9067: %1").arg(instance->errorString()));
}

bool UnityController::serverListening()
{
    return server() && server()->isListening();
}

namespace {

// None until the shell gives one: nobody is answered, nothing is fetched.
UnityAccount &currentAccount()
{
    static UnityAccount account{
        [] { return std::optional<QString>(); },
        [] { return std::optional<HeaderSet>(); },
    };
    return account;
}

} // namespace

void UnityController::setAccount(UnityAccount account)
{
    currentAccount() = std::move(account);
}

const UnityAccount &UnityController::account()
{
    return currentAccount();
}
