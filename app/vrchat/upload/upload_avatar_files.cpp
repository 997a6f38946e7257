#include "upload_avatar.h"

#include "address.h"
#include "app_config.h"
#include "http_client.h"
#include "json_fields.h"

namespace {

// "/file/<id>/1/<part>/<action>": rsync is the signature, the rest the file.
Address partAddress(const VrcFile &file, UploadType type, QStringView action)
{
    // Asset and image both lead to "file": for the start of a thumbnail the path ends in
    // "/1/file/start", for its signature in "/1/signature/start".
    Address address(AppConfig::current().vrchatApiUrl);
    address.path(u"/file/").segment(file.requireFileId()).path(u"/1/");
    address.path(type == UploadType::rsync ? u"signature" : u"file").path(u"/").path(action);
    return address;
}

} // namespace

QCoro::Task<bool> UploadAvatar::createFile(VrcFile &file)
{
    Json body = Json::object();
    body["name"] = file.name.toStdString();
    if (file.mimeType == FileExtension::image) {
        body["mimeType"] = "image/png";
        body["extension"] = ".png";
    } else {
        body["mimeType"] = "application/x-avatar";
        body["extension"] = ".vrca";
    }
    const QUrl url = Address(AppConfig::current().vrchatApiUrl).path(u"/file").url();
    const HttpResponse answer = co_await sendLogged(HttpRequest::post(url, vrchatHeaders(true)).jsonBody(body));
    if (!answer.ok())
        co_return false;
    // Written through the reference, so the caller's record carries the id into the later calls
    // and into the avatar request. A refused create leaves the record as it was.
    file.fileId = JsonFields::string(answer.json(), "id");
    co_return true;
}

QCoro::Task<bool> UploadAvatar::createFileVersion(VrcFile file)
{
    // Announces digest and size of both parts up front, taken from the service's details and not
    // computed here.
    Json body = Json::object();
    body["signatureMd5"] = file.signatureMd5.toStdString();
    body["signatureSizeInBytes"] = file.signatureSize;
    body["fileMd5"] = file.fileMd5.toStdString();
    body["fileSizeInBytes"] = file.fileSize;
    const QUrl url = Address(AppConfig::current().vrchatApiUrl).path(u"/file/").segment(file.requireFileId()).url();
    const HttpResponse answer = co_await sendLogged(HttpRequest::post(url, vrchatHeaders(true)).jsonBody(body));
    co_return answer.ok();
}

QCoro::Task<std::optional<QString>> UploadAvatar::startUpload(
    VrcFile file, UploadType type, std::optional<int> partNumber)
{
    Address address = partAddress(file, type, u"start");
    // With part 1 the address gains "partNumber=1". The upload run passes it for the file part of
    // a bundle and leaves it out for signatures and thumbnails.
    if (partNumber)
        address.query(u"partNumber", *partNumber);
    const HttpResponse answer = co_await sendLogged(HttpRequest::put(address.url(), vrchatHeaders(false)));
    if (!answer.ok())
        co_return std::nullopt;
    co_return JsonFields::optionalString(answer.json(), "url");
}

QCoro::Task<bool> UploadAvatar::finishUpload(VrcFile file, UploadType type, std::optional<QStringList> etags)
{
    HttpRequest request = HttpRequest::put(partAddress(file, type, u"finish").url(), vrchatHeaders(true));
    // No list and an empty list differ: the first takes the branch without tags, the second would
    // send {"etags": []}. The run also arrives here without a list when the relay gave no tag for
    // a bundle.
    if (etags) {
        Json list = Json::array();
        for (const QString &tag : *etags)
            list.push_back(tag.toStdString());
        // The inner braces form a key and value pair, which the JSON library turns into an object
        // with the one key "etags", not into an array.
        request.jsonBody(Json{{"etags", list}});
    } else {
        request.emptyJsonBody();
    }
    const HttpResponse answer = co_await sendLogged(std::move(request));
    co_return answer.ok();
}
