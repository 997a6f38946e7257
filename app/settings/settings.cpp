#include "settings.h"

#include "debug_log.h"
#include "secure_store.h"

#include "qml_singleton.h"
#include <QDir>
#include <QGuiApplication>
#include <QPalette>

namespace {

struct Values {
    std::optional<QString> editorsFolder;
    std::optional<Settings::Brightness> brightness;
    QString storeProblem;
    std::function<Settings::Brightness()> systemSource;
};

Values &values()
{
    static Values v;
    return v;
}

} // namespace

Settings::Settings(QObject *parent)
    : QObject(parent)
    , m_savingBrightness(this, QStringLiteral("Saving the brightness"))
    , m_savingEditors(this, QStringLiteral("Saving the Unity editors folder"))
{
}

Settings *Settings::instance()
{
    // Parented to whatever application object runs: qApp would claim it is a
    // QGuiApplication, which it is not in tests without a window.
    static Settings *settings = new Settings(QCoreApplication::instance());
    return settings;
}

Settings *Settings::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

std::optional<QString> Settings::editorsFolder()
{
    return values().editorsFolder;
}

std::optional<Settings::Brightness> Settings::brightness()
{
    return values().brightness;
}

QString Settings::defaultEditorsFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:/Program Files/Unity/Hub/Editor");
#else
    // Unity Hub's default install location on Linux.
    return QDir::homePath() + QStringLiteral("/Unity/Hub/Editor");
#endif
}

Settings::Brightness Settings::systemBrightness()
{
    if (values().systemSource)
        return values().systemSource();
    // Qt 6.4 has no colour-scheme hint yet; the platform palette follows the
    // system's light/dark choice on Windows and on the common Linux desktops.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightness() < 128 ? Brightness::Dark : Brightness::Light;
}

void Settings::setSystemBrightnessSource(std::function<Brightness()> source)
{
    values().systemSource = std::move(source);
}

std::optional<Settings::Brightness> Settings::parseBrightness(const QString &text)
{
    bool ok = false;
    const int index = text.toInt(&ok, 10);
    if (!ok || index < 0 || index > 1)
        return std::nullopt;
    return static_cast<Brightness>(index);
}

QCoro::Task<> Settings::read()
{
    Values &v = values();
    SecureStore &store = SecureStore::instance();
    // Both asked at once: each is a round trip to the store, and the window
    // waits for them.
    auto editorsRead = store.read(editorsKey);
    auto brightnessRead = store.read(brightnessKey);
    // Start with defaults rather than an empty window; nothing is ever kept
    // in the clear instead.
    std::optional<QString> problem;
    try {
        v.editorsFolder = co_await std::move(editorsRead);
    } catch (const StoreError &error) {
        problem = error.message();
    }
    try {
        if (const auto text = co_await std::move(brightnessRead))
            v.brightness = parseBrightness(*text);
    } catch (const StoreError &error) {
        problem = problem.value_or(error.message());
    }
    if (problem)
        setStoreProblem(*problem);
    if (!v.brightness)
        v.brightness = systemBrightness();
    if (!v.editorsFolder)
        v.editorsFolder = defaultEditorsFolder();
    emit instance()->changed();
}

void Settings::setBrightness(Brightness value)
{
    values().brightness = value;
    emit changed();
    persist(m_savingBrightness, brightnessKey, QString::number(static_cast<int>(value)));
}

void Settings::setEditors(const QString &folder)
{
    values().editorsFolder = folder;
    emit changed();
    persist(m_savingEditors, editorsKey, folder);
}

QCoro::Task<> Settings::resetLocation()
{
    values().editorsFolder.reset();
    try {
        co_await SecureStore::instance().remove(editorsKey);
    } catch (const StoreError &error) {
        // The folder is gone for this run either way; watchers must still
        // redraw, and the stored one may come back at the next start.
        setStoreProblem(error.message());
    }
    emit changed();
}

void Settings::chooseEditorsFolder(const QUrl &folder)
{
    const QString path = folder.isLocalFile() ? QDir::cleanPath(folder.toLocalFile()) : QString();
    if (path.isEmpty())
        return;
    setEditors(path);
}

void Settings::resetEditorsFolder()
{
    // Through the same task as a new folder's save, so that whichever the
    // user chose last is the one that counts.
    m_savingEditors.start(resetLocation(), [] {});
}

QString Settings::storeProblem() const
{
    return values().storeProblem;
}

void Settings::setStoreProblem(const QString &problem)
{
    values().storeProblem = problem;
    emit instance()->storeProblemChanged();
}

void Settings::persist(PageTask &saving, QString key, QString value)
{
    // Not waited for: the value in memory is already in effect; a failed
    // write only means it will not survive a restart, which the banner says.
    saving.start(
        SecureStore::instance().write(std::move(key), std::move(value)), [] {},
        [](const UserError &error) { setStoreProblem(error.userText()); });
}

void Settings::resetForTest()
{
    Values &v = values();
    v.editorsFolder.reset();
    v.brightness.reset();
    v.storeProblem.clear();
}
