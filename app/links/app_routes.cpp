#include "app_routes.h"

namespace AppRoutes {

namespace {
constexpr qsizetype linkPrefixLength = 15; // "vovaredu://" and a four-character host
constexpr qsizetype uploadPrefixLength = 8; // "/upload/"
} // namespace

std::optional<QString> routeName(const QUrl &link)
{
    const QString text = link.toString(QUrl::FullyEncoded);
    if (text.size() < linkPrefixLength)
        return std::nullopt;
    return text.mid(linkPrefixLength);
}

std::optional<QString> uploadCode(const QString &name)
{
    // A name of eight characters or fewer ("/upload", "/upload/") carries no
    // code and opens nothing.
    if (!name.startsWith(QStringLiteral("/upload")) || name.size() <= uploadPrefixLength)
        return std::nullopt;
    // The route is the link's encoded text: decoded once here, the code is
    // encoded once again, as one segment, by the request that sends it.
    return QUrl::fromPercentEncoding(name.mid(uploadPrefixLength).toUtf8());
}

} // namespace AppRoutes
