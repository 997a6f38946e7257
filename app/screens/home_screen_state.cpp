#include "home_screen_state.h"

#include "app_config.h"
#include "app_info.h"
#include "build_config.h"
#include "net/address.h"
#include "net/http_client.h"
#include "net/net_errors.h"

#include <QPointer>

namespace {
QUrl websitePage(QStringView path)
{
    Address address(QUrl(QString::fromUtf8(BuildConfig::websiteUrl)));
    address.path(path);
    return address.url();
}

// The "version" member when it is a text; anything else cannot be shown.
std::optional<QString> reportedVersion(const nlohmann::ordered_json &document)
{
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

QCoro::Task<> HomeScreenState::checkVersion()
{
    QPointer<HomeScreenState> self(this);
    AppInfo::readPackagedVersion();
    const QString installed = AppInfo::appVersion();

    std::optional<QString> reported;
    try {
        Address address(AppConfig::current().serviceApiUrl);
        address.path(u"/version");
        const HttpResponse response = co_await HttpClient::send(HttpRequest::get(address.url()));
        if (response.ok())
            reported = reportedVersion(response.json());
    } catch (const NetError &) {
        // No notice and no message: the page works as usual.
    }
    // The page may have been left while the request ran.
    if (!self)
        co_return;
    if (reported && *reported != installed) {
        m_latestVersion = reported;
        emit latestVersionChanged();
    }
    m_versionChecked = true;
    emit versionCheckFinished();
}

void HomeScreenState::startVersionCheck()
{
    // Nothing waits for the check; the page follows latestVersion.
    checkVersion();
}
