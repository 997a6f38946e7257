#include "avatar.h"

#include "address.h"
#include "app_config.h"
#include "http_client.h"
#include "json_fields.h"
#include "net_errors.h"
#include "user.h"

#include <array>

namespace {

using JsonFields::Json;

// In the order of the enumeration's indexes, `empty` first.
constexpr std::array<const char *, 6> tagTexts
    = {"", "content_sex", "content_adult", "content_violence", "content_gore", "content_horror"};

// A new Address for each call, because path() extends the object it is called on, as discover
// shows.
Address service()
{
    return Address(AppConfig::current().serviceApiUrl);
}

PlatformType platformOf(const Json &json)
{
    // Checked as a 64-bit number before the cast, so that a large value cannot narrow into a valid
    // index.
    const qint64 index = JsonFields::integer(json, "platform");
    if (index < 0 || index > 2)
        throw KindError(QStringLiteral("\"platform\" is %1, not 0, 1 or 2.").arg(index));
    return PlatformType(index);
}

// Keeps the order and any repeats: "content_gore", "other", "content_gore" gives gore twice and
// nothing for "other".
QList<AvatarTags> tagsOf(const Json &json)
{
    QList<AvatarTags> tags;
    for (const QString &text : JsonFields::stringList(json, "tags")) {
        const AvatarTags tag = Avatar::stringToTag(text);
        if (tag != AvatarTags::empty)
            tags.append(tag);
    }
    return tags;
}

Avatar::Variants variantsOf(const Json &json)
{
    const Json &object = JsonFields::object(JsonFields::member(json, "variants"), "variants");
    Avatar::Variants variants;
    // The ordered JSON type yields the stores as they were sent. A store with an empty array is
    // kept with an empty list, which is not the same as a missing store.
    for (const auto &[store, ids] : object.items()) {
        QStringList list;
        for (const Json &variant : JsonFields::array(ids, "variants")) {
            if (!variant.is_string())
                throw KindError(QStringLiteral("\"variants\" holds a value that is not a text."));
            list.append(JsonFields::toQString(variant));
        }
        variants.append({QString::fromStdString(store), std::move(list)});
    }
    return variants;
}

} // namespace

void Avatar::fromJson(const Json &json)
{
    JsonFields::object(json, "avatar");
    // Read into a fresh record, so that a malformed listing changes nothing.
    Avatar read;
    read.id = JsonFields::integer(json, "id");
    read.shopify = JsonFields::string(json, "shopify");
    read.name = JsonFields::string(json, "name");
    read.gumroad = JsonFields::string(json, "gumroad");
    read.jinxxy = JsonFields::string(json, "jinxxy");
    read.url = JsonFields::string(json, "url");
    read.platform = platformOf(json);
    read.tags = tagsOf(json);
    // The leading colons pick the free function above; without them the name would mean the member
    // that looks up one store.
    read.variants = ::variantsOf(json);
    *this = std::move(read);
}

QList<Avatar> Avatar::fromList(const Json &json)
{
    QList<Avatar> listings;
    for (const Json &entry : JsonFields::array(json, "avatars")) {
        Avatar listing;
        listing.fromJson(entry);
        listings.append(std::move(listing));
    }
    return listings;
}

Avatar::Json Avatar::toJson() const
{
    // Keys are written in the order they are assigned here, so moving a line changes the order in
    // the body.
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name.toStdString();
    json["shopify"] = shopify.toStdString();
    json["gumroad"] = gumroad.toStdString();
    json["jinxxy"] = jinxxy.toStdString();
    json["url"] = url.toStdString();
    json["platform"] = int(platform);
    // Made an object explicitly: a default value would be sent as null, not {}, when there are no
    // variants. The arrays are made explicitly for the same reason.
    Json map = Json::object();
    for (const auto &[store, ids] : variants) {
        Json list = Json::array();
        for (const QString &variant : ids)
            list.push_back(variant.toStdString());
        map[store.toStdString()] = std::move(list);
    }
    json["variants"] = std::move(map);
    Json texts = Json::array();
    for (const AvatarTags tag : tags)
        texts.push_back(tagToString(tag).toStdString());
    json["tags"] = std::move(texts);
    return json;
}

AvatarTags Avatar::stringToTag(QStringView text)
{
    // A text's position is its tag's value: "content_violence" is at 3 and gives graphicViolence.
    // Index 0 is left out because falling through already gives `empty`.
    for (std::size_t i = 1; i < tagTexts.size(); ++i)
        if (text == QLatin1String(tagTexts[i]))
            return AvatarTags(i);
    return AvatarTags::empty;
}

QString Avatar::tagToString(AvatarTags tag)
{
    // A negative value turns into a huge index here, so the one upper bound covers both ends.
    const auto index = std::size_t(tag);
    return index < tagTexts.size() ? QString::fromLatin1(tagTexts[index]) : QString();
}

// No value means the store has no entry; an empty list means it has one without ids.
std::optional<QStringList> Avatar::variantsOf(const QString &store) const
{
    for (const auto &[key, ids] : variants)
        if (key == store)
            return ids;
    return std::nullopt;
}

void Avatar::setVariants(const QString &store, QStringList ids)
{
    // Replacing in place keeps the store's position in toJson's output, and returning early keeps
    // the key from being added twice.
    for (auto &[key, held] : variants) {
        if (key == store) {
            held = std::move(ids);
            return;
        }
    }
    variants.append({store, std::move(ids)});
}

QCoro::Task<QList<Avatar>> Avatar::getMyAvatars()
{
    // Like every request of a session, none goes out without one.
    if (!User::instance()->signedIn())
        co_return {};
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::get(service().path(u"/avatars").url(), User::instance()->sessionHeaders()));
    if (!answer.ok())
        co_return {};
    co_return fromList(answer.json());
}

QCoro::Task<bool> Avatar::addAvatar()
{
    if (!User::instance()->signedIn())
        co_return false;
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::put(service().path(u"/avatars").url(), User::instance()->sessionHeaders()));
    co_return answer.ok();
}

// A plain function, not a coroutine: toJson runs within this call, and store owns its by-value
// copy while it waits.
QCoro::Task<bool> Avatar::update() const
{
    // The body is made now: the record may be gone by the time it is sent.
    return store(toJson());
}

QCoro::Task<bool> Avatar::store(Json listing)
{
    if (!User::instance()->signedIn())
        co_return false;
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::post(service().path(u"/avatars").url(), User::instance()->sessionHeaders()).jsonBody(listing));
    co_return answer.ok();
}

QCoro::Task<bool> Avatar::uploadThumbnail(qint64 id, QByteArray png)
{
    if (!User::instance()->signedIn())
        co_return false;
    const QUrl url = service().path(u"/portal/upload/thumbnail/").segment(id).url();
    // One file part without a file name, as the service expects.
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::post(url, User::instance()->sessionHeaders())
            .fileBody(QStringLiteral("thumbnail"), QString(), QStringLiteral("image/png"), png));
    co_return answer.ok();
}

QCoro::Task<QList<Avatar::Json>> Avatar::discover(bool random)
{
    Address address = service();
    address.path(u"/discover");
    if (random)
        address.flag(u"random");

    const HttpResponse response = co_await HttpClient::send(HttpRequest::get(address.url()));
    if (!response.ok())
        co_return {};

    const Json document = response.json();
    QList<Json> entries;
    // Only the outer shape is checked; the fields of an entry are passed on unread for the caller
    // to check.
    for (const Json &entry : JsonFields::array(document, "discover"))
        entries.append(JsonFields::object(entry, "discover[]"));
    co_return entries;
}
