#include "unity_launch_state.h"

#include "error_surface.h"
#include "sdk_package.h"
#include "unity_controller.h"
#include "unity_model.h"

#include <QDir>
#include <QPointer>
#include <QVariantMap>

namespace {

QString localFolder(const QUrl &url)
{
    return url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
}

} // namespace

UnityLaunchState::UnityLaunchState(QObject *parent)
    : QObject(parent)
    , m_editors(this, QStringLiteral("Listing the Unity editors"))
    , m_download(this, QStringLiteral("Downloading the SDK package"))
    , m_launch(this, QStringLiteral("Opening Unity"))
    , m_manual(this, QStringLiteral("Downloading the SDK package by hand"))
{
}

void UnityLaunchState::setSelectedEditor(const QString &name)
{
    if (name == m_selectedEditor)
        return;
    m_selectedEditor = name;
    emit selectionChanged();
}

void UnityLaunchState::setBuildTarget(const QString &target)
{
    if (target == m_buildTarget)
        return;
    m_buildTarget = target;
    emit selectionChanged();
}

QVariantList UnityLaunchState::buildTargets()
{
    const auto target = [](const QString &label, const QString &value) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
    };
    return {target(tr("Project default"), QString()), target(tr("PC"), QStringLiteral("win64")),
        target(tr("Quest/Android"), QStringLiteral("android")),
        target(tr("IOS (Not currently support)"), QStringLiteral("ios"))};
}

void UnityLaunchState::loadEditors()
{
    m_editors.start(
        UnityController::editorNames(),
        [this](QStringList names) {
            m_editorNames = std::move(names);
            emit editorNamesChanged();
        },
        // A folder that cannot be listed leaves only the empty choice; the
        // debug log says why.
        [](const UserError &) {});
}

void UnityLaunchState::setDownloading(bool downloading, double progress)
{
    m_downloading = downloading;
    m_progress = progress;
    emit downloadChanged();
}

std::function<void(qint64, qint64)> UnityLaunchState::progressReporter()
{
    return [self = QPointer<UnityLaunchState>(this)](qint64 received, qint64 total) {
        if (self)
            self->setDownloading(true, total > 0 ? double(received) / double(total) : -1);
    };
}

void UnityLaunchState::prepare(qint64 avatarId)
{
    // Whatever follows: an SDK started by hand gets this listing too.
    UnityModel::setSelectedAvatarId(avatarId);
    if (m_selectedEditor.isEmpty())
        return;
    setDownloading(true);
    m_download.start(
        SdkPackage::downloadForLaunch(progressReporter()),
        [this](std::optional<QString> package) {
            // A refused download: Unity still opens the project, without
            // the import.
            m_package = std::move(package);
            setDownloading(false);
            emit projectFolderWanted();
        },
        [this](const UserError &error) {
            setDownloading(false);
            ErrorSurface::instance()->report(error, u"Downloading the SDK package");
        });
}

void UnityLaunchState::launchIn(const QUrl &projectFolder)
{
    const QString folder = localFolder(projectFolder);
    if (folder.isEmpty())
        return;
    UnityModel::instance()->setOpen();
    // Not awaited by the page: the overlay stays until an SDK connects or
    // the creator closes Unity, also when the editor cannot be started.
    m_launch.start(UnityController::openUnityProject(m_selectedEditor, folder, m_package, m_buildTarget), [] {});
}

void UnityLaunchState::downloadTo(const QUrl &folder)
{
    const QString path = localFolder(folder);
    if (path.isEmpty()) {
        emit manualDownloadFinished(false);
        return;
    }
    setDownloading(true);
    m_manual.start(
        SdkPackage::downloadToFolder(path, progressReporter()),
        [this](bool saved) {
            setDownloading(false);
            emit manualDownloadFinished(saved);
        },
        [this](const UserError &) {
            // The sheet says it failed; the log has the detail.
            setDownloading(false);
            emit manualDownloadFinished(false);
        });
}

void UnityLaunchState::closeUnity()
{
    UnityModel::instance()->requestForceClose();
}
