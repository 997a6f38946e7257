// The check of a base address given at build time or in the environment.
// What it accepts is where every request of its kind goes, with the session
// token: https, or plain http on this machine only; never with credentials,
// a query or a fragment, which would travel with (or change) every request.
//
// The input is the variable's value as UTF-8.

#include "address.h"
#include "app_config.h"
#include "fuzz_check.h"
#include "net_errors.h"

#include <QHostAddress>

#include <cstddef>
#include <cstdint>

namespace {

bool isLoopback(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    std::optional<QUrl> url;
    onlyOurErrors("AppConfig::checkBaseUrl", [&] { url = AppConfig::checkBaseUrl(text, &error); });
    if (!url) {
        fuzzCheck(!error.isEmpty(), "a refused address without a reason");
        return 0;
    }

    fuzzCheck(url->isValid() && !url->host().isEmpty(), "accepted an address without a host");
    const QString scheme = url->scheme();
    fuzzCheck(scheme == u"https" || (scheme == u"http" && isLoopback(url->host())),
        "accepted an address that is neither https nor http on loopback");
    fuzzCheck(url->userInfo().isEmpty() && url->userName().isEmpty() && url->password().isEmpty(),
        "accepted an address with credentials");
    fuzzCheck(!url->hasQuery() && !url->hasFragment(), "accepted an address with a query or a fragment");
    fuzzCheck(!url->path().endsWith(u'/'), "an accepted address keeps a trailing slash");

    // The check settles: its own result passes unchanged, compared as it is
    // sent (QUrl's equality also compares how each part is held inside).
    QString again;
    const auto rechecked = AppConfig::checkBaseUrl(url->toString(QUrl::FullyEncoded), &again);
    fuzzCheck(rechecked.has_value() && rechecked->toEncoded() == url->toEncoded(),
        "an accepted address does not pass the check again");

    // Requests are composed on its text: they still go to the same place.
    onlyOurErrors("Address", [&] {
        const QUrl request = Address(*url).path(u"/redeem/").segment(QStringLiteral("CODE")).url();
        fuzzCheck(request.isValid(), "a request on an accepted address is not a valid URL");
        fuzzCheck(request.scheme() == url->scheme() && request.host() == url->host() && request.port() == url->port()
                && request.userInfo().isEmpty() && !request.hasQuery() && !request.hasFragment(),
            "a request on an accepted address goes elsewhere");
        fuzzCheck(request.path() == url->path() + QStringLiteral("/redeem/CODE"),
            "a request on an accepted address has another path");
    });
    return 0;
}
