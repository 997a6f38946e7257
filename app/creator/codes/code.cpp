#include "code.h"

#include "address.h"
#include "app_config.h"
#include "code_list_reader.h"
#include "http_client.h"
#include "json_fields.h"
#include "net_errors.h"
#include "off_thread.h"
#include "user.h"
#include "without_secret.h"

#include <optional>

namespace {

using JsonFields::Json;

// A listing may hold a great many codes, and "no limit" asks for all of
// them at once (some 100 bytes each): the list answer may be far larger
// than the usual answer.
constexpr qint64 maxCodeListBytes = 256 * 1024 * 1024;

Address service()
{
    return Address(AppConfig::current().serviceApiUrl);
}

Code flatCode(const Json &json)
{
    JsonFields::object(json, "code");
    Code code;
    code.id = JsonFields::integer(json, "id");
    code.code = JsonFields::string(json, "code");
    code.created = JsonFields::string(json, "created");
    code.used = JsonFields::boolean(json, "used");
    code.user = JsonFields::string(json, "user");
    return code;
}

QCoro::Task<bool> postCommand(Json command)
{
    if (!User::instance()->signedIn())
        co_return false;
    // The session header alone: the text body then goes out labelled as
    // text, as the service expects for its code commands.
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::post(service().path(u"/portal/codes").url(), User::instance()->sessionHeaders())
            .jsonBody(command, false));
    co_return answer.status == 200;
}

} // namespace

Code Code::fromJson(const Json &json)
{
    JsonFields::object(json, "code");
    if (!json.contains("avatar"))
        return flatCode(json);
    const Json &avatar = JsonFields::object(JsonFields::member(json, "avatar"), "avatar");
    JsonFields::member(avatar, "name");
    Code code = flatCode(JsonFields::member(json, "code"));
    code.avatarName = JsonFields::optionalString(avatar, "name");
    return code;
}

CodeBlock Code::fromJsonList(const Json &json)
{
    if (json.is_null())
        return {};
    CodeBlock codes;
    const Json &array = JsonFields::array(json, "codes");
    for (const Json &entry : array)
        codes.append(flatCode(entry));
    return codes;
}

AvatarCodeList AvatarCodeList::fromJson(const Json &json)
{
    JsonFields::object(json, "listing");
    AvatarCodeList list;
    list.id = JsonFields::integer(json, "id");
    list.name = JsonFields::string(json, "name");
    const auto codes = json.find("codes");
    if (codes != json.end())
        list.codes = Code::fromJsonList(*codes);
    list.count = JsonFields::integer(json, "count");
    return list;
}

QList<AvatarCodeList> AvatarCodeList::fromJsonList(const Json &json)
{
    QList<AvatarCodeList> lists;
    for (const Json &entry : JsonFields::array(json, "listings"))
        lists.append(fromJson(entry));
    return lists;
}

QCoro::Task<QList<AvatarCodeList>> Code::getCodes(qint64 limit)
{
    if (!User::instance()->signedIn())
        co_return {};
    HttpRequest request = HttpRequest::get(
        service().path(u"/portal/codes").query(u"limit", limit).url(), User::instance()->sessionHeaders());
    request.maxAnswerBytes = maxCodeListBytes;
    const HttpResponse answer = co_await HttpClient::send(std::move(request));
    if (answer.status != 200)
        co_return {};
    // "No limit" may bring a hundred thousand codes: read them off the
    // window's thread.
    // The work is named before it is awaited: GCC 12 destroys temporaries of
    // an awaited expression twice.
    auto reading = offThread([answer] { return CodeListReader::read(answer.jsonText()); });
    QList<AvatarCodeList> lists = co_await std::move(reading);
    co_return lists;
}

QCoro::Task<std::optional<Code>> Code::lookupCode(QString text)
{
    if (!User::instance()->signedIn())
        co_return std::nullopt;
    // A text that is no path segment names no code: there is nothing to ask.
    if (text.isEmpty() || text == u"." || text == u"..")
        co_return std::nullopt;
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::get(service().path(u"/portal/code/").segment(text).url(), User::instance()->sessionHeaders()));
    if (answer.status != 200)
        co_return std::nullopt;
    const Json document = answer.json();
    JsonFields::object(document, "lookup");
    co_return fromJson(document);
}

QCoro::Task<bool> Code::toggleCode(bool use)
{
    used = use;
    // The request is made of values: the record may be gone before it ends.
    return sendToggle(id, use);
}

QCoro::Task<bool> Code::sendToggle(qint64 id, bool use)
{
    Json command = Json::object();
    command["id"] = id;
    command[use ? "use" : "reset"] = true;
    return postCommand(std::move(command));
}

QCoro::Task<std::optional<QString>> AvatarCodeList::generateNewCode() const
{
    const QString key = User::instance()->apiKey();
    const qint64 listing = id;
    if (!User::instance()->signedIn() || key.isEmpty())
        co_return std::nullopt;
    const QUrl url = service().path(u"/generate/").segment(key).path(u"/").segment(listing).url();
    // The key identifies the creator; no header of ours goes with it.
    std::optional<QString> unreached;
    HttpResponse answer;
    try {
        answer = co_await HttpClient::send(HttpRequest::get(url));
    } catch (const TransportError &error) {
        unreached = withoutSecret(error.message(), url, key);
    }
    if (unreached)
        throw TransportError(*unreached);
    if (answer.status != 200)
        co_return std::nullopt;
    const Json document = answer.json();
    JsonFields::member(JsonFields::object(document, "generate"), "code");
    co_return JsonFields::optionalString(document, "code");
}

QCoro::Task<bool> AvatarCodeList::resetAvatarCode() const
{
    Json command = Json::object();
    command["reset-avatar"] = id;
    return postCommand(std::move(command));
}
