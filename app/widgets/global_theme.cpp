#include "global_theme.h"

#include "debug_log.h"

#include "qml_singleton.h"
#include <QDirIterator>
#include <QFontDatabase>
#include <QFuture>
#include <QGuiApplication>
#include <QResource>
#include <QtConcurrent/QtConcurrentRun>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace {

// The settings arrive after the root is built on the default theme but
// before the window is shown: that change must not fade, or the first frames
// show the wrong brightness.
bool windowShown()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const QWindow *window) { return window->isExposed(); });
}

std::function<bool()> &darkSource()
{
    static std::function<bool()> source = [] { return false; };
    return source;
}

} // namespace

GlobalTheme::GlobalTheme(QObject *parent)
    : QObject(parent)
    , m_fontFamily(loadFonts())
{
    rebuild(darkSource()());
}

void GlobalTheme::setDarkSource(std::function<bool()> dark)
{
    darkSource() = std::move(dark);
}

GlobalTheme *GlobalTheme::instance()
{
    // Parented to whatever application object runs: qApp would claim it is a
    // QGuiApplication, which it is not in tests without a window.
    static GlobalTheme *theme = new GlobalTheme(QCoreApplication::instance());
    return theme;
}

GlobalTheme *GlobalTheme::create(QQmlEngine *, QJSEngine *)
{
    return exposeToQml(instance());
}

void GlobalTheme::init()
{
    // Unchanged, nothing is rebuilt: every colour binding of the window
    // would be evaluated again for the same values.
    const bool dark = darkSource()();
    if (dark != instance()->m_dark)
        instance()->rebuild(dark);
}

void GlobalTheme::rebuild(bool dark)
{
    m_dark = dark;
    m_fades = windowShown();
    m_scheme = ColorScheme::tonalSpot(seed, dark);
    m_buttonColor = buttonColorFor(m_scheme, dark);
    emit changed();
}

QColor GlobalTheme::buttonColorFor(const ColorScheme &scheme, bool dark)
{
    const QColor base = scheme.primaryContainer.isValid() ? scheme.primaryContainer : scheme.primary;
    const QColor hsl = base.toHsl();
    return QColor::fromHslF(hsl.hslHueF(), dark ? 0.2f : 0.5f, hsl.lightnessF(), hsl.alphaF());
}

namespace {

// The typeface files are built into the executable uncompressed, so the font
// database reads them where the executable is mapped: nothing is unpacked or
// copied onto the heap at start.
int addFont(const QString &path)
{
    const QResource resource(path);
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFont(path);
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size())));
}

// The family of the bundled typeface once added to the font database, or
// nothing when the build has none. The font database may be used from any
// thread; the application's font may not, so it is set by the caller.
QString addBundledFonts()
{
    QString family;
    // Without a name filter: a filter is a wildcard pattern, and compiling it
    // loads the regular expression engine before the first frame.
    QDirIterator fonts(QStringLiteral(":/fonts"), QDir::Files);
    while (fonts.hasNext()) {
        const QString path = fonts.next();
        if (!path.endsWith(QLatin1String(".ttf")))
            continue;
        const int id = addFont(path);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !families.isEmpty())
            family = families.first();
    }
    return family;
}

std::optional<QFuture<QString>> &preloadedFonts()
{
    static std::optional<QFuture<QString>> fonts;
    return fonts;
}

} // namespace

void GlobalTheme::preloadFonts()
{
    if (!preloadedFonts())
        preloadedFonts() = QtConcurrent::run(addBundledFonts);
}

void GlobalTheme::finishPreload()
{
    if (preloadedFonts())
        preloadedFonts()->waitForFinished();
}

QString GlobalTheme::loadFonts()
{
    // A preload not yet picked up by a worker runs here instead.
    std::optional<QFuture<QString>> &preloaded = preloadedFonts();
    const QString family = preloaded ? preloaded->result() : addBundledFonts();
    preloaded.reset();
    if (family.isEmpty()) {
        debugLog(QStringLiteral("Montserrat is not bundled with this build; using the system font."));
        return QGuiApplication::font().family();
    }
    // Controls that are not styled by the theme's text styles use it too.
    QFont font = QGuiApplication::font();
    font.setFamily(family);
#ifdef Q_OS_WIN
    // GDI's hinting rounds every advance to whole pixels, which spaces small
    // Montserrat text unevenly and wider than designed; unhinted, Qt lays it
    // out with design metrics (DirectWrite), as on Linux.
    font.setHintingPreference(QFont::PreferNoHinting);
#endif
    QGuiApplication::setFont(font);
    return family;
}
