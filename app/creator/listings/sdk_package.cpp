#include "creator/listings/sdk_package.h"

#include "app_config.h"
#include "creator/account/user.h"
#include "net/address.h"
#include "net/net_errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QTemporaryFile>

namespace {

HttpRequest latestRequest()
{
    HttpRequest request = HttpRequest::get(Address(AppConfig::current().serviceApiUrl).path(u"/sdk/download/latest").url(),
        {{QStringLiteral("x-api-session"), User::instance()->session()}});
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
    if (!User::instance()->signedIn())
        co_return false;
    const HttpResponse answer = co_await HttpClient::download(latestRequest(), file, std::move(progress));
    co_return answer.status == 200 && file.flush();
}

QCoro::Task<std::optional<QString>> downloadForLaunch(HttpClient::Progress progress)
{
    // Created exclusively under a random name, readable by this user only.
    auto *file = new QTemporaryFile(QDir::tempPath() + QStringLiteral("/vesk_sdk-XXXXXX.unitypackage"),
        QCoreApplication::instance());
    const QPointer<QTemporaryFile> guard(file);
    if (!file->open()) {
        delete file;
        throw WriteError(QStringLiteral("No temporary file for the SDK package."));
    }
    bool fetched = false;
    try {
        fetched = co_await download(*file, std::move(progress));
    } catch (...) {
        delete guard.data();
        throw;
    }
    if (!guard)
        co_return std::nullopt;
    if (!fetched) {
        delete file;
        co_return std::nullopt;
    }
    file->close();
    delete launchPackage().data();
    launchPackage() = file;
    co_return file->fileName();
}

QCoro::Task<bool> downloadToFolder(QString folder, HttpClient::Progress progress)
{
    if (folder.isEmpty())
        co_return false;
    const QString path = QDir(folder).filePath(downloadName);
    // Written beside the target and put in its place only when complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        co_return false;
    const bool fetched = co_await download(file, std::move(progress));
    if (!fetched) {
        file.cancelWriting();
        file.commit();
        co_return false;
    }
    co_return file.commit() && QFileInfo::exists(path);
}

} // namespace SdkPackage
