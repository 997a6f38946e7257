// From a link's text to the request paths that carry its code: the link is
// taken as the receiver takes it, its route gives the code, and the code goes
// into the redeem, link-lookup and upload-start addresses as the app builds
// them. The property is about the path Qt sends, not the one we composed: Qt
// 6.4's HTTP layer writes the request line from
//   url.toEncoded(RemoveScheme | RemoveAuthority | RemoveUserInfo
//                 | RemoveFragment | FullyEncoded | NormalizePathSegments)
// (QHttpNetworkRequest::uri, for HTTP/1 and HTTP/2 alike), so dot segments
// are removed, and "%2E" counts as a dot, on the way out. The path sent must
// still be the fixed prefix, exactly one segment that decodes back to the
// code, and the fixed suffix; or the address is refused before anything is
// sent.
//
// Input: a first byte choosing the base address; then, when it is even, the
// link's text, and when it is odd, a code as it might come from elsewhere.

#include "address.h"
#include "app_routes.h"
#include "deep_link_receiver.h"
#include "fuzz_check.h"
#include "net_errors.h"

#include <QUrl>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

constexpr QUrl::FormattingOptions sentPath = QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveUserInfo
    | QUrl::RemoveFragment | QUrl::FullyEncoded | QUrl::NormalizePathSegments;

// Bases as checkBaseUrl leaves them: the service's, a path-carrying one like
// VRChat's, and the stand-in servers' on loopback.
const std::array<QUrl, 3> &bases()
{
    static const std::array<QUrl, 3> urls{QUrl(QStringLiteral("https://api.vovaredu.example")),
        QUrl(QStringLiteral("https://api.vrchat.cloud/api/1")), QUrl(QStringLiteral("http://127.0.0.1:43117"))};
    return urls;
}

struct Route {
    const char16_t *prefix;
    const char16_t *suffix;
};
constexpr Route routes[] = {{u"/redeem/", u""}, {u"/link/avatar/", u""}, {u"/code/upload/", u"/start"}};

void checkRequestPath(const QUrl &base, const Route &route, const QString &code)
{
    std::optional<QUrl> url;
    try {
        url = Address(base).path(route.prefix).segment(code).path(route.suffix).url();
    } catch (const PathSegmentError &) {
        // Empty and dot segments, and those Qt's normalisation would drop:
        // all begin with a dot.
        fuzzCheck(code.isEmpty() || code.startsWith(u'.'), "refused a code that would go out as composed");
        return;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "Address let %s escape: %s\n", typeid(error).name(), error.what());
        std::abort();
    }
    fuzzCheck(url->isValid(), "a request address for a code is not a valid URL");
    fuzzCheck(url->scheme() == base.scheme() && url->host() == base.host() && url->port() == base.port(),
        "a code changed where the request goes");
    fuzzCheck(!url->hasQuery() && !url->hasFragment(), "a code added a query or a fragment");

    const QByteArray sent = url->toEncoded(sentPath);
    QUrl fixedOnly = base;
    fixedOnly.setPath(base.path() + QString::fromUtf16(route.prefix));
    const QByteArray prefix = fixedOnly.toEncoded(sentPath);
    const QByteArray suffix = QString::fromUtf16(route.suffix).toUtf8();
    fuzzCheck(sent.startsWith(prefix), "the path sent lost its fixed prefix");
    fuzzCheck(
        sent.endsWith(suffix) && sent.size() >= prefix.size() + suffix.size(), "the path sent lost its fixed suffix");
    const QByteArray segment = sent.mid(prefix.size(), sent.size() - prefix.size() - suffix.size());
    fuzzCheck(!segment.isEmpty() && !segment.contains('/'), "the code is not exactly one segment of the path sent");
    fuzzCheck(QUrl::fromPercentEncoding(segment) == code, "the segment sent does not decode back to the code");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QUrl &base = bases()[data[0] % bases().size()];
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    std::optional<QString> code;
    if (data[0] % 2 == 0) {
        // As the receiver and the root take a link: only ours, read strictly.
        if (!DeepLinkReceiver::isOurLink(text))
            return 0;
        const auto name = AppRoutes::routeName(QUrl(text, QUrl::StrictMode));
        if (!name)
            return 0;
        code = AppRoutes::uploadCode(*name);
        if (!code)
            return 0;
        fuzzCheck(!code->isEmpty(), "a link opened the upload page with an empty code");
    } else {
        code = text;
    }
    for (const Route &route : routes)
        checkRequestPath(base, route, *code);
    return 0;
}
