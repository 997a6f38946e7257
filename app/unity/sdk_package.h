#pragma once

#include "http_client.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QFileDevice;

// The service's SDK package for Unity, fetched for the signed-in creator.
// A package can be large: its bytes go to a file as they arrive and are
// never held whole in memory.
namespace SdkPackage {

// The largest package taken.
inline constexpr qint64 maxBytes = qint64(4) * 1024 * 1024 * 1024;
// The name the manual download gives the file in the chosen folder.
inline const QString downloadName = QStringLiteral("Latest_Vesk_Vovaredu_SDK.unitypackage");

// The latest package into `file` (open for writing); true when the service
// gave it and every byte was written. Signed out: false, nothing is sent.
QCoro::Task<bool> download(QFileDevice &file, HttpClient::Progress progress = {});

// For a launch: the package in a file of its own in the user's temporary
// folder, made under a name no one else can have taken first. It replaces
// the one an earlier launch fetched, and is removed when the application
// ends. Its path, or nothing when the service gave no package.
QCoro::Task<std::optional<QString>> downloadForLaunch(HttpClient::Progress progress = {});

// For the manual download: the package as `folder`/downloadName, replacing
// an earlier file (or a link) at that name only once the whole package has
// arrived; the file a link there points at is never written. True when the
// file is there afterwards.
QCoro::Task<bool> downloadToFolder(QString folder, HttpClient::Progress progress = {});

} // namespace SdkPackage
