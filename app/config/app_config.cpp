#include "app_config.h"

#include <QHostAddress>

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

AppConfig &storage()
{
    static AppConfig config = [] {
        QString ignored;
        return AppConfig::load(QProcessEnvironment(), &ignored).value_or(AppConfig{});
    }();
    return config;
}

} // namespace

std::optional<QUrl> AppConfig::checkBaseUrl(const QString &text, QString *error)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) {
        *error = QStringLiteral("\"%1\" is not an absolute address with a host").arg(text);
        return std::nullopt;
    }
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        *error = QStringLiteral("\"%1\" must not carry credentials, a query or a fragment").arg(text);
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == u"http") {
        if (!isLoopbackHost(url.host())) {
            *error = QStringLiteral("\"%1\" uses plain http, which is only allowed for loopback hosts; use https")
                         .arg(text);
            return std::nullopt;
        }
    } else if (scheme != u"https") {
        *error = QStringLiteral("\"%1\" must use https").arg(text);
        return std::nullopt;
    }
    // Trimmed in its encoded form: decoding and encoding again is not exact
    // for every character (Qt turns a noncharacter such as U+FFFF into
    // U+FFFD on the way back), and the address must stay the one given.
    QUrl cleaned = url;
    QString path = cleaned.path(QUrl::FullyEncoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    cleaned.setPath(path, QUrl::TolerantMode);
    return cleaned;
}

std::optional<AppConfig> AppConfig::load(
    const QProcessEnvironment &env, QString *error, bool takeOverrides, QStringList *ignored)
{
    struct Entry {
        const char *variable;
        const char *builtIn;
        QUrl AppConfig::*field;
    };
    static const Entry entries[] = {
        {"VESK_SERVICE_API_URL", BuildConfig::serviceApiUrl, &AppConfig::serviceApiUrl},
        {"VESK_VRCHAT_API_URL", BuildConfig::vrchatApiUrl, &AppConfig::vrchatApiUrl},
        {"VESK_THUMBNAIL_CDN_URL", BuildConfig::thumbnailCdnUrl, &AppConfig::thumbnailCdnUrl},
    };
    AppConfig config;
    for (const Entry &entry : entries) {
        const QString name = QString::fromLatin1(entry.variable);
        if (!takeOverrides && env.contains(name) && ignored)
            ignored->append(name);
        const bool overridden = takeOverrides && env.contains(name);
        const QString text = overridden ? env.value(name) : QString::fromUtf8(entry.builtIn);
        QString reason;
        const auto url = checkBaseUrl(text, &reason);
        if (!url) {
            *error = overridden ? QStringLiteral("%1: %2.").arg(name, reason)
                                : QStringLiteral("The built-in %1: %2.").arg(name, reason);
            return std::nullopt;
        }
        config.*entry.field = *url;
    }
    return config;
}

const AppConfig &AppConfig::current()
{
    return storage();
}

void AppConfig::setCurrent(const AppConfig &config)
{
    storage() = config;
}
