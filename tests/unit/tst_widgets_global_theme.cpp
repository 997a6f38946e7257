#include "color_scheme.h"
#include "global_theme.h"
#include "memory_secure_store.h"
#include "settings.h"
#include "wiring.h"

#include <QCoro/QCoroTask>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSignalSpy>

#include <QTest>

// The theme follows the brightness setting; raised buttons take the primary
// container's hue and lightness at a saturation of 0.5 (light) or 0.2 (dark).
class TestWidgetsGlobalTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        auto store = std::make_unique<MemorySecureStore>();
        m_store = store.get();
        SecureStore::setInstance(std::move(store));
        QCoro::waitFor(Settings::read());
        connectSettingsToTheme();
    }

    void buttonColour_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<double>("saturation");
        QTest::newRow("light") << false << 0.5;
        QTest::newRow("dark") << true << 0.2;
    }
    void buttonColour()
    {
        QFETCH(bool, dark);
        QFETCH(double, saturation);

        const Settings::Brightness brightness = dark ? Settings::Brightness::Dark : Settings::Brightness::Light;
        Settings::instance()->setBrightness(brightness);
        // The write finishes here rather than wait for a turn of the event
        // loop that never comes once the test ends.
        QTRY_COMPARE(m_store->values.value(Settings::brightnessKey), QString::number(int(brightness)));
        GlobalTheme::init();
        const GlobalTheme *theme = GlobalTheme::instance();
        QCOMPARE(theme->dark(), dark);

        const QColor container = theme->primaryContainer().toHsl();
        const QColor button = theme->buttonColor().toHsl();
        QVERIFY(qAbs(button.hslSaturationF() - saturation) < 0.01);
        QVERIFY(qAbs(button.hslHueF() - container.hslHueF()) < 0.01);
        QVERIFY(qAbs(button.lightnessF() - container.lightnessF()) < 0.01);
        QVERIFY(button.rgb() != container.rgb());
    }

    void sameHueAcrossBrightness()
    {
        const ColorScheme light = ColorScheme::tonalSpot(GlobalTheme::seed, false);
        const ColorScheme dark = ColorScheme::tonalSpot(GlobalTheme::seed, true);
        const QColor lightButton = GlobalTheme::buttonColorFor(light, false).toHsl();
        const QColor darkButton = GlobalTheme::buttonColorFor(dark, true).toHsl();
        QVERIFY(qAbs(lightButton.hslHueF() - darkButton.hslHueF()) < 0.02);
        QVERIFY(lightButton.hslSaturationF() > darkButton.hslSaturationF());
    }

    void schemeFollowsTheSetting()
    {
        Settings::instance()->setBrightness(Settings::Brightness::Light);
        QTRY_COMPARE(m_store->values.value(Settings::brightnessKey), QString::number(int(Settings::Brightness::Light)));
        GlobalTheme::init();
        QCOMPARE(GlobalTheme::instance()->primary(), QColor(0x51, 0x5B, 0x92));
        QCOMPARE(GlobalTheme::instance()->primaryContainer(), QColor(0xDE, 0xE0, 0xFF));

        QSignalSpy spy(GlobalTheme::instance(), &GlobalTheme::changed);
        Settings::instance()->setBrightness(Settings::Brightness::Dark);
        QTRY_COMPARE(m_store->values.value(Settings::brightnessKey), QString::number(int(Settings::Brightness::Dark)));
        GlobalTheme::init();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(GlobalTheme::instance()->primary(), QColor(0xBA, 0xC3, 0xFF));
        QCOMPARE(GlobalTheme::instance()->primaryContainer(), QColor(0x39, 0x43, 0x79));
    }

    void montserratIsBundled()
    {
        QCOMPARE(GlobalTheme::instance()->fontFamily(), QStringLiteral("Montserrat"));
        // Text that no theme style reaches takes it from the application font.
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Montserrat"));
    }

    // The window reads the typeface on another thread while it is set up;
    // the theme then takes that reading and makes it the application font.
    void preloadedTypefaceIsTaken()
    {
        GlobalTheme::preloadFonts();
        QFont other = QGuiApplication::font();
        other.setFamily(QStringLiteral("DejaVu Sans"));
        QGuiApplication::setFont(other);
        QCOMPARE(GlobalTheme::loadFonts(), QStringLiteral("Montserrat"));
        QCOMPARE(QGuiApplication::font().family(), QStringLiteral("Montserrat"));
        QVERIFY(QFontDatabase::styles(QStringLiteral("Montserrat")).contains(QStringLiteral("Bold")));
    }

    // Each weight the pages ask for is a face of its own, not one the font
    // engine thickens or thins from another.
    void eachWeightHasItsFace_data()
    {
        QTest::addColumn<QString>("style");
        QTest::addColumn<int>("weight");
        QTest::newRow("regular") << QStringLiteral("Regular") << int(QFont::Normal);
        QTest::newRow("medium") << QStringLiteral("Medium") << int(QFont::Medium);
        QTest::newRow("bold") << QStringLiteral("Bold") << int(QFont::Bold);
    }

    void eachWeightHasItsFace()
    {
        QFETCH(QString, style);
        QFETCH(int, weight);
        GlobalTheme::instance();
        const QString family = QStringLiteral("Montserrat");
        QVERIFY2(QFontDatabase::styles(family).contains(style), qPrintable(QFontDatabase::styles(family).join(u", ")));
        QCOMPARE(QFontDatabase::weight(family, style), weight);
    }

private:
    MemorySecureStore *m_store = nullptr;
};

QTEST_MAIN(TestWidgetsGlobalTheme)
#include "tst_widgets_global_theme.moc"
