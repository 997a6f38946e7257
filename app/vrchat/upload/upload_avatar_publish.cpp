#include "upload_avatar.h"

#include "address.h"
#include "app_config.h"
#include "http_client.h"
#include "vrc_user.h"

namespace {

const QString platformHeader = QStringLiteral("platform");
const QString android = QStringLiteral("android");

} // namespace

QCoro::Task<UploadAvatar::CreateResult> UploadAvatar::createAvatar(
    VrcAvatar avatar, std::optional<VrcFile> pcBundle, VrcFile thumbnail, std::optional<VrcFile> androidBundle)
{
    // Multiplatform does not count as Android here: it is created from its PC bundle, and the
    // Android one follows in updateAvatar.
    const bool forAndroid = avatar.platform == qint64(PlatformType::Android);
    HeaderSet headers = vrchatHeaders(true);
    if (forAndroid) {
        Headers::set(headers, platformHeader, android);
        // The two missing bundles end differently: this one throws and stops the run, a missing PC
        // bundle comes back as a result the page can word. Together the checks guarantee that the
        // bundle dereferenced for "assetUrl" exists.
        if (!androidBundle)
            throw UploadError(QStringLiteral("attempted android upload without android asset"));
    } else if (!pcBundle) {
        co_return CreateResult::BrokenAssets;
    }

    Json body = Json::object();
    body["id"] = avatar.id.toStdString();
    body["name"] = avatar.name.toStdString();
    body["description"] = avatar.description.toStdString();
    body["imageUrl"] = fileUrl(thumbnail).toStdString();
    body["releaseStatus"] = "private";
    body["assetVersion"] = 1;
    body["authorName"] = VrcUser::instance()->displayName().toStdString();
    body["authorId"] = VrcUser::instance()->userId().toStdString();
    body["unityVersion"] = avatar.unityVersion.toStdString();
    Json tags = Json::array();
    for (const QString &tag : avatar.tags)
        tags.push_back(tag.toStdString());
    body["tags"] = tags;
    // Platform 2 (Multiplatform) with both bundles names the PC file and "standalonewindows";
    // platform 1 names the Android file and "android".
    body["assetUrl"] = fileUrl(forAndroid ? *androidBundle : *pcBundle).toStdString();
    body["platform"] = forAndroid ? "android" : "standalonewindows";

    const QUrl url = Address(AppConfig::current().vrchatApiUrl).path(u"/avatars").url();
    const HttpResponse answer = co_await sendLogged(HttpRequest::post(url, std::move(headers)).jsonBody(body));
    co_return answer.ok() ? CreateResult::Created : CreateResult::Refused;
}

QCoro::Task<bool> UploadAvatar::updateAvatar(VrcAvatar avatar, VrcFile androidBundle)
{
    // Unlike in createAvatar, everything but PC counts as Android, so platform 2 gets the Android
    // header and platform text here.
    const bool forAndroid = avatar.platform != qint64(PlatformType::PC);
    HeaderSet headers = vrchatHeaders(true);
    if (forAndroid)
        Headers::set(headers, platformHeader, android);

    // Carries just the fields tied to the bundle; name, description, tags and image are not sent
    // again.
    Json body = Json::object();
    body["assetUrl"] = fileUrl(androidBundle).toStdString();
    body["platform"] = forAndroid ? "android" : "standalonewindows";
    body["unityVersion"] = avatar.unityVersion.toStdString();
    body["assetVersion"] = 2;

    const QUrl url = Address(AppConfig::current().vrchatApiUrl).path(u"/avatars/").segment(avatar.id).url();
    const HttpResponse answer = co_await sendLogged(HttpRequest::put(url, std::move(headers)).jsonBody(body));
    co_return answer.ok();
}
