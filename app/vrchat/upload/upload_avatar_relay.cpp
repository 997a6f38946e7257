#include "upload_avatar.h"

#include "address.h"
#include "app_config.h"
#include "build_config.h"
#include "http_client.h"
#include "json_fields.h"
#include "net_errors.h"
#include "vrc_user.h"

namespace {

using JsonFields::Json;

// Accepts nothing but a JSON true: a missing key, 1, "true" or an answer that is not an object all
// count as false, without throwing.
bool isTrue(const Json &answer, const char *key)
{
    if (!answer.is_object())
        return false;
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

// The texts do not simply follow the enumerators: avatarSignature is sent as "asset-signature",
// although avatar is "avatar".
QString UploadAvatar::typeText(VeskUploadType type)
{
    switch (type) {
    case VeskUploadType::image:
        return QStringLiteral("image");
    case VeskUploadType::imageSignature:
        return QStringLiteral("image-signature");
    case VeskUploadType::avatar:
        return QStringLiteral("avatar");
    case VeskUploadType::avatarSignature:
        return QStringLiteral("asset-signature");
    case VeskUploadType::android:
        return QStringLiteral("android");
    case VeskUploadType::androidSignature:
        return QStringLiteral("android-signature");
    }
    return {};
}

// Relies on the run's order of thumbnail, PC bundle, Android bundle, each file before its
// signature. For Multiplatform the PC signature therefore gives false, as the Android bundle is
// still to come. A platform outside the enum has no last transfer. Changing the order in the run
// means changing this too.
bool UploadAvatar::isLastTransfer(qint64 platform, VeskUploadType type)
{
    switch (platform) {
    case qint64(PlatformType::PC):
        return type == VeskUploadType::avatarSignature;
    case qint64(PlatformType::Android):
    case qint64(PlatformType::Multiplatform):
        return type == VeskUploadType::androidSignature;
    default:
        return false;
    }
}

QCoro::Task<std::optional<UploadAvatar::Json>> UploadAvatar::upload(
    qint64 uploadId, QString url, VrcAvatar avatar, S3UploadType method, VeskUploadType type)
{
    // Address and type are sent by the upload method alone. The finish of a PC avatar's bundle
    // signature with upload id 7 becomes {"method": "finish", "remove": true, "upload_id": 7}.
    Json body = Json::object();
    switch (method) {
    case S3UploadType::start:
        body["method"] = "start";
        break;
    case S3UploadType::upload:
        body["method"] = "upload";
        body["url"] = url.toStdString();
        body["type"] = typeText(type).toStdString();
        break;
    case S3UploadType::finish:
        body["method"] = "finish";
        // The last finish tells the service the whole upload is done.
        if (isLastTransfer(avatar.platform, type)) {
            body["remove"] = true;
            body["upload_id"] = uploadId;
        }
        break;
    }
    HttpRequest request = VrcUser::instance()->servicePost(
        Address(AppConfig::current().serviceApiUrl).path(u"/upload/").segment(avatar.id).url());
    request.jsonBody(body);
    // The service answers only once it has moved the object.
    request.inactivity = std::chrono::seconds(BuildConfig::relayInactivitySeconds);
    const HttpResponse answer = co_await sendLogged(std::move(request));
    if (!answer.ok())
        co_return std::nullopt;
    co_return answer.json();
}

QCoro::Task<std::optional<QStringList>> UploadAvatar::veskUpload(
    qint64 uploadId, QString url, VrcAvatar avatar, VeskUploadType type)
{
    const auto started = co_await upload(uploadId, url, avatar, S3UploadType::start, type);
    // A successful status is not enough; the body has to confirm the step as well. Stopping here
    // leaves the later requests unsent.
    if (!started || !isTrue(*started, "ready"))
        co_return std::nullopt;

    const auto pushed = co_await upload(uploadId, url, avatar, S3UploadType::upload, type);
    if (!pushed || !isTrue(*pushed, "uploaded"))
        co_return std::nullopt;
    const Json &details = JsonFields::object(JsonFields::member(*pushed, "upload"), "upload");
    std::optional<QString> etag;
    // A missing tag is tolerated until after the finish, but one of another kind, null included,
    // throws before the finish is sent.
    if (const auto it = details.find("etag"); it != details.end()) {
        if (!it->is_string())
            throw KindError(QStringLiteral("\"etag\" is not a text."));
        etag = JsonFields::toQString(*it);
    }

    // The finish's answer changes nothing: a failed relay shows up as a
    // refused VRChat finish.
    co_await upload(uploadId, url, avatar, S3UploadType::finish, type);

    // Checked last so that the finish goes out even without a tag. The run does not stop on an
    // empty result: it calls VRChat's finish without tags and judges by that answer.
    if (!etag || etag->isEmpty())
        co_return std::nullopt;
    co_return QStringList{*etag};
}
