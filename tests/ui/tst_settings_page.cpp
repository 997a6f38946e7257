#include "sandboxed_app_test.h"
#include "secure_store.h"
#include "settings.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QUrl>

// A statically linked QML plugin needs this reference, or the linker may drop it and its types
// would be missing at run time.
Q_IMPORT_QML_PLUGIN(VeskPlugin)

// The settings page in the real application root, opened with the home
// page's gear.
class TestSettingsPage : public SandboxedAppTest {
    Q_OBJECT

    QQuickItem *page() const { return m_app->find(QStringLiteral("settingsScreen")); }
    QQuickItem *onPage(const QString &name) const { return AppFixture::findByAccessibleName(page(), name); }
    QString shownFolder() const
    {
        QQuickItem *folder = m_app->find(QStringLiteral("editorsFolder"));
        return folder ? folder->property("text").toString() : QStringLiteral("(none)");
    }
    QObject *picker() const
    {
        return page() ? page()->findChild<QObject *>(QStringLiteral("editorsFolderPicker")) : nullptr;
    }

    void openSettings()
    {
        startApp();
        QQuickItem *home = m_app->find(QStringLiteral("homeScreen"));
        QVERIFY(home);
        m_app->click(AppFixture::findByAccessibleName(home, QStringLiteral("Settings")));
        QTRY_VERIFY(page());
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
    }

    // Runs from 0 for black to 1 for white. The cases take below 0.3 as dark and above 0.7 as
    // light, so exact theme colours may change freely.
    static qreal lightness(const QVariant &colour) { return colour.value<QColor>().lightnessF(); }

private slots:
    void initTestCase() { startSandbox(); }

    void cleanup() { m_app.reset(); }

    // Start-up shows the system's default folder; a chosen folder replaces
    // it and is stored; "Reset to default" shows "Default" and forgets it.
    void chooseAndResetTheFolder()
    {
        openSettings();
        QCOMPARE(page()->property("title").toString(), QStringLiteral("Settings"));
        QCOMPARE(shownFolder(), Settings::defaultEditorsFolder());

        QTemporaryDir editors;
        // Passes the URL straight to Settings, so no choice has to be made in a file dialog.
        Settings::instance()->chooseEditorsFolder(QUrl::fromLocalFile(editors.path()));
        QTRY_COMPARE(shownFolder(), QDir::cleanPath(editors.path()));
        // Each retry of QTRY_COMPARE starts a new read, and waitFor() runs an event loop until
        // that read ends, so a write that finishes later is still seen.
        QTRY_COMPARE(QCoro::waitFor(SecureStore::instance().read(Settings::editorsKey)),
            std::optional<QString>(QDir::cleanPath(editors.path())));

        m_app->click(onPage(QStringLiteral("Reset to default")));
        QTRY_COMPARE(shownFolder(), QStringLiteral("Default"));
        // The empty optional means that no value is stored, which differs from a stored empty
        // string.
        QTRY_COMPARE(QCoro::waitFor(SecureStore::instance().read(Settings::editorsKey)), std::optional<QString>());
    }

    // What the picker gives that is no folder of this computer, and a
    // cancelled picker, change nothing.
    void pickerWithoutAFolderChangesNothing_data()
    {
        QTest::addColumn<QUrl>("given");
        QTest::newRow("nothing") << QUrl();
        // A valid URL, so a check for validity alone would let it through; it fails only as a
        // local file.
        QTest::newRow("a web address") << QUrl(QStringLiteral("https://example.com/editors"));
    }
    void pickerWithoutAFolderChangesNothing()
    {
        QFETCH(QUrl, given);
        openSettings();
        // Taken from the page rather than assumed, since the starting folder is not what this case
        // tests.
        const QString before = shownFolder();
        m_app->click(onPage(QStringLiteral("Select new location")));
        QTRY_VERIFY(picker() && picker()->property("visible").toBool());
        QCOMPARE(picker()->property("title").toString(), QStringLiteral("Unity editor locations"));
        // Cancels through the meta-object, as the picker is known here only as a QObject.
        QVERIFY(QMetaObject::invokeMethod(picker(), "reject"));
        QTRY_VERIFY(!picker()->property("visible").toBool());
        Settings::instance()->chooseEditorsFolder(given);
        // An absent change gives no condition to wait for, so a wrong one gets 50 ms to appear
        // before the comparison.
        QTest::qWait(50);
        QCOMPARE(shownFolder(), before);
        QCOMPARE(Settings::editorsFolder(), std::optional<QString>(before));
    }

    // A very long path wraps inside its card instead of widening the page.
    void longPathWraps()
    {
        openSettings();
        // The runs of 40 and 120 letters offer no word break, so the text may have to break inside
        // a word to fit the card.
        const QString longPath = QStringLiteral("/") + QString(40, u'a') + QStringLiteral("/Unity/Hub/")
            + QString(120, u'b') + QStringLiteral("/Editor");
        Settings::instance()->setEditors(longPath);
        QTRY_COMPARE(shownFolder(), longPath);
        QQuickItem *folder = m_app->find(QStringLiteral("editorsFolder"));
        QQuickItem *card = m_app->find(QStringLiteral("editorsCard"));
        QVERIFY(folder && card);
        QVERIFY(folder->property("lineCount").toInt() > 1);
        // contentWidth is the width of the laid-out text and can exceed the item's own; half a
        // pixel allows for rounding.
        QVERIFY(folder->property("contentWidth").toReal() <= folder->width() + 0.5);
        QVERIFY(card->width() <= 500);
        // Maps the card's right edge to scene coordinates, which also catches a card of proper
        // width pushed out of the window.
        QVERIFY(card->mapToScene(QPointF(card->width(), 0)).x() <= m_app->view().width());
    }

    // The drop-down re-themes the page itself and the page below it at once,
    // and by keyboard.
    void brightnessRethemesEveryPage()
    {
        openSettings();
        QQuickItem *home = m_app->find(QStringLiteral("homeScreen"));
        QQuickItem *choice = m_app->find(QStringLiteral("brightnessChoice"));
        QVERIFY(home && choice);
        // Keys sent to the window go to the item with active focus, so the drop-down needs it
        // before the key clicks below.
        choice->forceActiveFocus();
        QTRY_VERIFY(choice->hasActiveFocus());

        // Fixes the starting entry, so that Down has a known result whatever brightness was set
        // before.
        Settings::instance()->setBrightness(Settings::Brightness::Dark);
        QTRY_VERIFY(lightness(home->property("color")) < 0.3);
        QCOMPARE(choice->property("currentText").toString(), QStringLiteral("Dark"));

        QTest::keyClick(&m_app->view(), Qt::Key_Down);
        QTRY_COMPARE(Settings::brightness(), std::optional(Settings::Brightness::Light));
        QCOMPARE(choice->property("currentText").toString(), QStringLiteral("Light"));
        QTRY_VERIFY(lightness(home->property("color")) > 0.7);
        // The page keeps its colour on a separate background item, while the home page has it as
        // its own property.
        QTRY_VERIFY(lightness(page()->property("background").value<QQuickItem *>()->property("color")) > 0.7);
        // Light is stored as the text "1", not by its name.
        QTRY_COMPARE(QCoro::waitFor(SecureStore::instance().read(Settings::brightnessKey)),
            std::optional<QString>(QStringLiteral("1")));

        // Going back to Dark shows that both pages follow a second change too, not just the first.
        QTest::keyClick(&m_app->view(), Qt::Key_Up);
        QTRY_COMPARE(Settings::brightness(), std::optional(Settings::Brightness::Dark));
        QTRY_VERIFY(lightness(home->property("color")) < 0.3);
        QTRY_VERIFY(lightness(page()->property("background").value<QQuickItem *>()->property("color")) < 0.3);
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
