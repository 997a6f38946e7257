#include "home_screen_state.h"

#include "address.h"
#include "app_config.h"
#include "app_info.h"
#include "build_config.h"
#include "http_client.h"

namespace {
QUrl websitePage(QStringView path)
{
    Address address(QUrl(QString::fromUtf8(BuildConfig::websiteUrl)));
    address.path(path);
    return address.url();
}

// The "version" member when it is a text; anything else cannot be shown.
std::optional<QString> versionOf(const nlohmann::ordered_json &document)
{
    // An answer that is an array or a bare value has no members, so it counts as reporting no
    // version.
    if (!document.is_object())
        return std::nullopt;
    const auto it = document.find("version");
    if (it == document.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

HomeScreenState::HomeScreenState(QObject *parent)
    : QObject(parent)
    , m_versionCheck(this, QStringLiteral("Checking for a newer version"))
{
}

QUrl HomeScreenState::downloadUrl()
{
    return websitePage(u"/download");
}

QUrl HomeScreenState::termsUrl()
{
    return websitePage(u"/terms-and-conditions");
}

QUrl HomeScreenState::kofiUrl()
{
    return QUrl(QString::fromUtf8(BuildConfig::kofiUrl));
}

QCoro::Task<std::optional<QString>> HomeScreenState::reportedVersion()
{
    Address address(AppConfig::current().serviceApiUrl);
    address.path(u"/version");
    const HttpResponse response = co_await HttpClient::send(HttpRequest::get(address.url()));
    // The status is tested first, so the body of a refusal is never parsed as JSON.
    if (!response.ok())
        co_return std::nullopt;
    co_return versionOf(response.json());
}

void HomeScreenState::startVersionCheck()
{
    // This has to come before the request starts, because the closing step compares the answer
    // with appVersion.
    AppInfo::readPackagedVersion();
    const auto settle = [this](std::optional<QString> reported) {
        // The texts are compared for difference, not for order: with 1.2.0 installed, a reported
        // 1.1.0 is stored just as 1.3.0 would be.
        if (reported && *reported != AppInfo::appVersion()) {
            m_latestVersion = reported;
            emit latestVersionChanged();
        }
        // Set before its notify signal, so bindings that read versionChecked again get true.
        m_versionChecked = true;
        emit versionCheckFinished();
    };
    // No notice and no message when the check fails: the page works as usual.
    m_versionCheck.start(reportedVersion(), settle, [settle](const UserError &) { settle(std::nullopt); });
}
