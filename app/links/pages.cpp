#include "pages.h"

#include "debug_log.h"

#include <QFile>

namespace {

// Where the module's files are compiled into the resources.
const QString modulePrefix = QStringLiteral("qrc:/Vesk/");

} // namespace

const QList<std::pair<QString, QString>> &Pages::all()
{
    static const QList<std::pair<QString, QString>> table{
        // The rail's destinations, by their keys.
        {QStringLiteral("home"), QStringLiteral("HomeScreen")},
        {QStringLiteral("discovery"), QStringLiteral("DiscoveryScreen")},
        {QStringLiteral("profile"), QStringLiteral("ProfileScreen")},
        {QStringLiteral("upload"), QStringLiteral("UploadScreen")},
        {QStringLiteral("codes"), QStringLiteral("CodesScreen")},
        {QStringLiteral("avatars"), QStringLiteral("AvatarsScreen")},
        {QStringLiteral("placeholder"), QStringLiteral("PlaceholderScreen")},
        // Pushed onto a stack.
        {QStringLiteral("settings"), QStringLiteral("SettingsScreen")},
        {QStringLiteral("publish"), QStringLiteral("PublishScreen")},
        {QStringLiteral("linkUpload"), QStringLiteral("LinkUploadPage")},
        {QStringLiteral("uploading"), QStringLiteral("UploadingScreen")},
        {QStringLiteral("lookupCode"), QStringLiteral("LookupCodeScreen")},
        {QStringLiteral("avatarCodes"), QStringLiteral("AvatarCodesScreen")},
        {QStringLiteral("avatarEdit"), QStringLiteral("AvatarEditScreen")},
        // Built with their first use.
        {QStringLiteral("snackbar"), QStringLiteral("Snackbar")},
        {QStringLiteral("storeProblemBanner"), QStringLiteral("StoreProblemBanner")},
    };
    return table;
}

const QHash<QString, QString> &Pages::moduleFiles()
{
    // Lines of the form "<Type> <version> <file>.qml"; the build writes
    // the file, so it is read once and trusted as far as its form goes.
    static const QHash<QString, QString> files = [] {
        QHash<QString, QString> types;
        QFile qmldir(QStringLiteral(":/Vesk/qmldir"));
        if (!qmldir.open(QIODevice::ReadOnly)) {
            debugLog(QStringLiteral("The module's type list is missing"));
            return types;
        }
        while (!qmldir.atEnd()) {
            const QList<QByteArray> words = qmldir.readLine().simplified().split(' ');
            if (words.size() == 3 && words.at(2).endsWith(".qml"))
                types.insert(QString::fromUtf8(words.at(0)), QString::fromUtf8(words.at(2)));
        }
        return types;
    }();
    return files;
}

QUrl Pages::url(const QString &name)
{
    for (const auto &[key, type] : all()) {
        if (key != name)
            continue;
        const QString file = moduleFiles().value(type);
        if (file.isEmpty()) {
            debugLog(QStringLiteral("The page %1 names %2, which the module does not hold").arg(name, type));
            return {};
        }
        return QUrl(modulePrefix + file);
    }
    debugLog(QStringLiteral("No page is named %1").arg(name));
    return {};
}
