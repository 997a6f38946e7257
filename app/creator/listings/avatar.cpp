#include "creator/listings/avatar.h"

#include "app_config.h"
#include "net/address.h"
#include "net/http_client.h"
#include "net/json_fields.h"

QCoro::Task<QList<Avatar::Json>> Avatar::discover(bool random)
{
    Address address(AppConfig::current().serviceApiUrl);
    address.path(u"/discover");
    if (random)
        address.flag(u"random");

    const HttpResponse response = co_await HttpClient::send(HttpRequest::get(address.url()));
    if (!response.ok())
        co_return {};

    const Json document = response.json();
    QList<Json> entries;
    for (const Json &entry : JsonFields::array(document, "discover"))
        entries.append(JsonFields::object(entry, "discover[]"));
    co_return entries;
}
