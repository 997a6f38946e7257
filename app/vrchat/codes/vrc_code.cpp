#include "vrc_code.h"

#include "address.h"
#include "app_config.h"
#include "http_client.h"
#include "json_fields.h"
#include "vrc_user.h"

namespace {

using JsonFields::Json;

// With the token and no body.
HttpRequest sessionPost(const QUrl &url)
{
    return VrcUser::instance()->servicePost(url).emptyJsonBody();
}

} // namespace

VrcCode VrcCode::fromJson(const Json &json)
{
    JsonFields::object(json, "code");
    VrcCode record;
    // The result is dropped: "id" and "created" are read just to reject a record that lacks them
    // or has them in another kind.
    JsonFields::integer(json, "id");
    record.code = JsonFields::string(json, "code");
    JsonFields::string(json, "created");
    record.used = JsonFields::boolean(json, "used");
    const Json &avatar = JsonFields::object(JsonFields::member(json, "avatar"), "avatar");
    record.avatar.name = JsonFields::string(avatar, "name");
    record.avatar.id = JsonFields::integer(avatar, "id");
    // "uploads" may be missing, unlike the other keys. Two valid entries give two empty VrcUpload
    // values, so the list's size is the count.
    if (json.contains("uploads")) {
        for (const Json &upload : JsonFields::array(json["uploads"], "uploads")) {
            JsonFields::object(upload, "uploads");
            JsonFields::integer(upload, "id");
            JsonFields::string(upload, "status");
            JsonFields::string(upload, "finished");
            JsonFields::string(upload, "created");
            record.uploads.append(VrcUpload{});
        }
    }
    return record;
}

QList<VrcCode> VrcCode::fromJsonList(const Json &json)
{
    QList<VrcCode> records;
    if (json.is_null())
        return records;
    for (const Json &entry : JsonFields::array(json, "codes"))
        records.append(fromJson(entry));
    return records;
}

QCoro::Task<QList<VrcCode>> VrcCode::myCodes()
{
    if (!VrcUser::instance()->signedIn())
        co_return {};
    const HttpResponse answer
        = co_await HttpClient::send(sessionPost(Address(AppConfig::current().serviceApiUrl).path(u"/codes").url()));
    // An empty result does not tell signed out, refused and no codes apart.
    if (!answer.ok())
        co_return {};
    co_return fromJsonList(answer.json());
}

QCoro::Task<bool> VrcCode::redeem(QString code)
{
    // Like every request of a session, none goes out without one.
    if (!VrcUser::instance()->signedIn())
        co_return false;
    const HttpResponse answer = co_await HttpClient::send(
        sessionPost(Address(AppConfig::current().serviceApiUrl).path(u"/redeem/").segment(code).url()));
    co_return answer.ok();
}
