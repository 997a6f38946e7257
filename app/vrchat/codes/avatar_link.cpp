#include "vrchat/codes/avatar_link.h"

#include "app_config.h"
#include "net/address.h"
#include "net/http_client.h"

QCoro::Task<AvatarLink> AvatarLink::lookup(QString code)
{
    const HttpResponse answer = co_await HttpClient::send(
        HttpRequest::get(Address(AppConfig::current().serviceApiUrl).path(u"/link/avatar/").segment(code).url()));
    AvatarLink link;
    link.status = answer.status;
    if (answer.ok())
        link.details = answer.json();
    co_return link;
}
