#include "avatar_link.h"

#include "address.h"
#include "app_config.h"
#include "http_client.h"
#include "json_fields.h"

QCoro::Task<AvatarLink> AvatarLink::lookup(QString code)
{
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::get(Address(AppConfig::current().serviceApiUrl).path(u"/link/avatar/").segment(code).url()));
    AvatarLink link;
    link.status = answer.status;
    // After a failed request details keeps its default, so status tells the cases apart.
    if (answer.ok())
        link.details = answer.json();
    co_return link;
}

AvatarLink::Shown AvatarLink::shown(const Json &details)
{
    Shown fields;
    const auto avatar = details.find("avatar");
    if (avatar == details.end() || !avatar->is_object())
        return fields;
    // Each field is tested separately: one that is absent or of the wrong type keeps its default
    // without affecting the others.
    if (const auto id = avatar->find("id"); id != avatar->end() && JsonFields::isInteger(*id))
        fields.avatarId = qint64(id->get<std::int64_t>());
    if (const auto name = avatar->find("name"); name != avatar->end() && name->is_string())
        fields.avatarName = JsonFields::toQString(*name);
    if (const auto creator = avatar->find("creator"); creator != avatar->end() && creator->is_string())
        fields.creator = JsonFields::toQString(*creator);
    return fields;
}
