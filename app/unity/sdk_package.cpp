#include "sdk_package.h"

#include "address.h"
#include "app_config.h"
#include "debug_log.h"
#include "net_errors.h"
#include "replace_file.h"
#include "unity_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryFile>

#include <memory>

namespace {

HttpRequest latestRequest(HeaderSet headers)
{
    HttpRequest request = HttpRequest::get(
        Address(AppConfig::current().serviceApiUrl).path(u"/sdk/download/latest").url(), std::move(headers));
    request.maxAnswerBytes = SdkPackage::maxBytes;
    return request;
}

// The package of the last launch; owned by the application, so it is
// removed when the application ends.
QPointer<QTemporaryFile> &launchPackage()
{
    static QPointer<QTemporaryFile> file;
    return file;
}

} // namespace

namespace SdkPackage {

QCoro::Task<bool> download(QFileDevice &file, HttpClient::Progress progress)
{
    std::optional<HeaderSet> headers = UnityController::account().serviceHeaders();
    if (!headers)
        co_return false;
    const HttpResponse answer
        = co_await HttpClient::download(latestRequest(std::move(*headers)), file, std::move(progress));
    co_return answer.status == 200 && file.flush();
}

QCoro::Task<std::optional<QString>> downloadForLaunch(HttpClient::Progress progress)
{
    // Created exclusively under a random name, readable by this user only;
    // removed with the object, whatever ends the download.
    auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vesk_sdk-XXXXXX.unitypackage"));
    if (!file->open())
        throw WriteError(QStringLiteral("No temporary file for the SDK package."));
    const bool fetched = co_await download(*file, std::move(progress));
    if (!fetched)
        co_return std::nullopt;
    file->close();
    // Kept until the next launch's package replaces it or the application ends.
    delete launchPackage().data();
    file->setParent(QCoreApplication::instance());
    launchPackage() = file.release();
    co_return launchPackage()->fileName();
}

QCoro::Task<bool> downloadToFolder(QString folder, HttpClient::Progress progress)
{
    if (folder.isEmpty())
        co_return false;
    const QString path = QDir(folder).filePath(downloadName);
    // A new file beside the target, created exclusively (never through a
    // link someone left at its name), renamed over the target only once
    // complete. The rename replaces whatever has the name, a link included,
    // and never writes to what a link points at.
    auto file = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
    if (!file->open())
        co_return false;
    const bool fetched = co_await download(*file, std::move(progress));
    if (!fetched)
        co_return false;
    const QString written = file->fileName();
    file->setAutoRemove(false);
    // Only its destruction lets the file go: close() keeps it open, and
    // Windows renames no file that is open.
    file.reset();
    QString error;
    if (!replaceFile(written, path, &error)) {
        debugLog(QStringLiteral("Putting the SDK package in place at %1 failed: %2").arg(path, error));
        QFile::remove(written);
        co_return false;
    }
    co_return QFileInfo::exists(path);
}

} // namespace SdkPackage
