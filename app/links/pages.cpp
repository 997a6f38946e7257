#include "pages.h"

#include "debug_log.h"

const QList<std::pair<QString, QString>> &Pages::all()
{
    static const QList<std::pair<QString, QString>> table{
        // The rail's destinations, by their keys.
        {QStringLiteral("home"), QStringLiteral("home/HomeScreen.qml")},
        {QStringLiteral("discovery"), QStringLiteral("discovery/DiscoveryScreen.qml")},
        {QStringLiteral("profile"), QStringLiteral("profile/ProfileScreen.qml")},
        {QStringLiteral("upload"), QStringLiteral("vrchat/codes/UploadScreen.qml")},
        {QStringLiteral("codes"), QStringLiteral("creator/codes/CodesScreen.qml")},
        {QStringLiteral("avatars"), QStringLiteral("creator/listings/AvatarsScreen.qml")},
        {QStringLiteral("placeholder"), QStringLiteral("navigation/PlaceholderScreen.qml")},
        // Pushed onto a stack.
        {QStringLiteral("settings"), QStringLiteral("settings/SettingsScreen.qml")},
        {QStringLiteral("publish"), QStringLiteral("vrchat/codes/PublishScreen.qml")},
        {QStringLiteral("linkUpload"), QStringLiteral("vrchat/codes/LinkUploadPage.qml")},
        {QStringLiteral("uploading"), QStringLiteral("vrchat/upload/UploadingScreen.qml")},
        {QStringLiteral("lookupCode"), QStringLiteral("creator/codes/LookupCodeScreen.qml")},
        {QStringLiteral("avatarCodes"), QStringLiteral("creator/codes/AvatarCodesScreen.qml")},
        {QStringLiteral("avatarEdit"), QStringLiteral("creator/listings/AvatarEditScreen.qml")},
        // Built with their first use.
        {QStringLiteral("snackbar"), QStringLiteral("widgets/Snackbar.qml")},
        {QStringLiteral("storeProblemBanner"), QStringLiteral("settings/StoreProblemBanner.qml")},
    };
    return table;
}

QUrl Pages::url(const QString &name)
{
    for (const auto &[key, file] : all()) {
        if (key == name)
            return QUrl(QStringLiteral("qrc:/Vesk/") + file);
    }
    debugLog(QStringLiteral("No page is named %1").arg(name));
    return {};
}
