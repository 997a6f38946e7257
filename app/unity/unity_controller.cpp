/*
 * Lists the Unity editors under the configured folder, runs one of them on a project, and hands
 * the API key and chosen listing to the SDK over a loopback server. Launches go through
 * ProcessRunner, and UnityModel's open flag decides whether the final start still happens. The
 * server is a single object made on first use: connectToUser ties it to the account's signal,
 * startServer creates it and makes it listen, and handOff checks the peer before it answers and
 * closes.
 */
#include "unity/unity_controller.h"

#include "core/debug_log.h"
#include "core/off_thread.h"
#include "core/user_error.h"
#include "creator/account/user.h"
#include "settings.h"
#include "unity/peer_ownership.h"
#include "unity/process_runner.h"
#include "unity/unity_model.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QObject>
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

void handOff(QTcpSocket *socket)
{
    // Connected before anything else, so that a socket still sending its last bytes is deleted
    // only after it has disconnected.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerOwnership::isOwnUser(*socket)) {
        // Another user's program: it learns nothing, not even that we noticed.
        debugLog(QStringLiteral("Unity hand-off: refused a connection from another user's program"));
        socket->abort();
        socket->deleteLater();
        return;
    }
    // Set before the message is written: the flag says that a program of this user connected, not
    // that it received the key.
    UnityModel::instance()->setConnected();
    socket->write(UnityController::handOffMessage());
    socket->flush();
    // Closes once the message is written.
    socket->disconnectFromHost();
    // A socket that was already disconnected when the handler above was attached does not signal
    // again, so it is deleted here. Calling deleteLater twice does no harm.
    if (socket->state() == QAbstractSocket::UnconnectedState)
        socket->deleteLater();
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

// "-quit" makes the editor exit after the import. The wait in openUnityProject depends on it,
// since run() completes only when the process has ended.
QStringList UnityController::importArguments(const QString &packagePath, const QString &buildTarget)
{
    // "-projectPath" takes no value: the project is the working directory.
    QStringList arguments {QStringLiteral("-importPackage"), QString(packagePath).replace(QLatin1Char('\\'), QLatin1Char('/')),
        QStringLiteral("-projectPath"), QStringLiteral("-quit"), QStringLiteral("-batchMode")};
    if (!buildTarget.isEmpty())
        arguments << QStringLiteral("-buildTarget") << buildTarget;
    return arguments;
}

// Without "-quit", so the editor is not told to exit. As with the import, the project is found
// through the working directory.
QStringList UnityController::startArguments(const QString &buildTarget)
{
    QStringList arguments {QStringLiteral("-projectPath"), QStringLiteral("-batchmode")};
    if (!buildTarget.isEmpty())
        arguments << QStringLiteral("-buildTarget") << buildTarget;
    return arguments;
}

// The parameters are taken by value because the coroutine still needs them after it has been
// suspended. UnityModel's open flag must be set by the time it is tested, with or without a
// package; otherwise the call ends quietly and no editor is started.
QCoro::Task<> UnityController::openUnityProject(
    QString editorName, QString projectFolder, std::optional<QString> packagePath, QString buildTarget)
{
    const std::optional<QString> program = editorExecutable(editorName);
    if (!program)
        throw UserError(QCoreApplication::translate("UnityController", "Choose the Unity editors folder first."),
            QStringLiteral("Opening a Unity project: no editors folder is set"), UserError::Kind::Unexpected);
    // Tested before the import, so a wrong editor name is reported before any process runs.
    if (!QFileInfo(*program).isFile())
        throw UserError(
            QCoreApplication::translate("UnityController", "The Unity editor %1 was not found.").arg(editorName),
            QStringLiteral("Opening a Unity project: %1 does not exist").arg(*program), UserError::Kind::Unexpected);

    if (packagePath) {
        // run() does not report the exit code, so the launch goes ahead however the import ended.
        auto importing = ProcessRunner::instance().run(*program, importArguments(*packagePath, buildTarget), projectFolder);
        co_await std::move(importing);
    }
    // "Close Unity" during the import cancels the launch.
    if (!UnityModel::isOpen())
        co_return;
    ProcessRunner::instance().startDetached(*program, startArguments(buildTarget), projectFolder);
}

QByteArray UnityController::handOffMessage()
{
    // With listing 42 chosen the bytes are the key, a line feed and "42". No line feed follows the
    // id; handOff closes the connection after it.
    QByteArray message = User::instance()->apiKey().toUtf8();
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
            // One signal may stand for several waiting connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket *socket = instance->nextPendingConnection())
                handOff(socket);
        });
    }
    // A server whose listen failed earlier is kept, and the next call tries the port again.
    if (instance->isListening())
        return;
    // A port held by another program leaves the SDK without its key; the
    // creator sees the launch overlay stay, and may close Unity.
    instance->listen(QHostAddress(QHostAddress::LocalHost), handOffPort);
}

bool UnityController::serverListening()
{
    return server() && server()->isListening();
}

void UnityController::connectToUser()
{
    // The initialiser of a static runs once, so repeated calls do not add a second connection to
    // the signal.
    static const bool connected = [] {
        QObject::connect(User::instance(), &User::handOffServerWanted, User::instance(), [] { startServer(); });
        return true;
    }();
    Q_UNUSED(connected);
}
