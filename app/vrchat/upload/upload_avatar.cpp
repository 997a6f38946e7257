#include "upload_avatar.h"

#include "address.h"
#include "app_config.h"
#include "debug_log.h"
#include "http_client.h"
#include "json_fields.h"
#include "net_errors.h"
#include "vrc_user.h"

UploadRecords UploadRecords::fromDetails(const Json &details)
{
    const Json &upload = JsonFields::object(JsonFields::member(details, "upload"), "upload");
    // A file is spread over two sibling objects, itself and its signature, so an "asset" without
    // "asset_signature" throws instead of giving half a record.
    const auto file = [&](const char *key, const char *signatureKey, FileExtension kind) {
        return VrcFile::fromJson(JsonFields::object(JsonFields::member(upload, key), key),
            JsonFields::object(JsonFields::member(upload, signatureKey), signatureKey), kind);
    };

    UploadRecords records;
    records.avatar = VrcAvatar::fromJson(JsonFields::member(upload, "avatar"));
    records.thumbnail = file("image", "image_signature", FileExtension::image);
    const QString prefix = QStringLiteral("Avatar - ") + records.avatar.name + QStringLiteral(" - Asset Bundle - ")
        + records.avatar.unityVersion;
    // Tests for the key alone: an absent bundle leaves the optional empty, which later steps read
    // as "no such bundle", while a key holding null still enters the branch.
    if (upload.contains("asset")) {
        records.pcBundle = file("asset", "asset_signature", FileExtension::avatar);
        records.pcBundle->name = prefix + QStringLiteral("_1_standalone_Release");
    }
    if (upload.contains("android")) {
        records.androidBundle = file("android", "android_signature", FileExtension::avatar);
        records.androidBundle->name = prefix + QStringLiteral("_1_android_Release");
    }
    records.uploadId = JsonFields::integer(upload, "id");
    // The names built here are what createFile sends. For an avatar "Fox" the thumbnail becomes
    // "image-1200x900-Fox".
    records.thumbnail.name = QStringLiteral("image-1200x900-") + records.avatar.name;
    return records;
}

HeaderSet UploadAvatar::vrchatHeaders(bool withContentType)
{
    // Works on a copy, so the content type set below stays out of the session's own headers.
    HeaderSet headers = VrcUser::instance()->headers();
    if (withContentType)
        Headers::set(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return headers;
}

QCoro::Task<HttpResponse> UploadAvatar::sendLogged(HttpRequest request)
{
    // An exception from send passes straight through to the caller; just an answer with a failed
    // status is logged.
    HttpResponse answer = co_await HttpClient::send(std::move(request));
    if (!answer.ok())
        logRefusal(answer);
    co_return answer;
}

void UploadAvatar::logRefusal(const HttpResponse &answer)
{
    QString text;
    try {
        text = answer.text();
    } catch (const DecodeError &) {
        // A refusal stays a refusal, whatever its body holds.
        debugLog(QStringLiteral("(a refusal with status %1 whose body is not text)").arg(answer.status));
        return;
    }
    // A body of 2500 characters is logged as its first 2000 and a note that 500 more are not
    // shown; one of exactly 2000 is printed whole.
    if (text.size() > maxLoggedCharacters)
        text = text.left(maxLoggedCharacters)
            + QStringLiteral("… (%1 more characters not shown)").arg(text.size() - maxLoggedCharacters);
    debugLog(text);
}

QString UploadAvatar::fileUrl(const VrcFile &file)
{
    return QString::fromLatin1(Address(AppConfig::current().vrchatApiUrl)
                                   .path(u"/file/")
                                   .segment(file.requireFileId())
                                   .path(u"/1/file")
                                   .encoded());
}

QCoro::Task<std::optional<UploadAvatar::Json>> UploadAvatar::obtainDetails(QString code)
{
    if (!VrcUser::instance()->signedIn())
        co_return std::nullopt;
    const QUrl url
        = Address(AppConfig::current().serviceApiUrl).path(u"/code/upload/").segment(code).path(u"/start").url();
    HttpRequest request = VrcUser::instance()->servicePost(url);
    request.emptyJsonBody();
    const HttpResponse answer = co_await sendLogged(std::move(request));
    if (!answer.ok())
        co_return std::nullopt;
    co_return answer.json();
}
