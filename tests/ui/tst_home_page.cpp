#include "app_config.h"
#include "app_info.h"
#include "build_config.h"
#include "global_theme.h"
#include "main_screen_state.h"
#include "sandboxed_app_test.h"
#include "url_recorder.h"

#include <QColor>
#include <QDesktopServices>
#include <QPointer>
#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

// The home page in the real application root, against the sandbox.
class TestHomePage : public SandboxedAppTest {
    Q_OBJECT

    UrlRecorder m_urls;

    QQuickItem *page() const { return m_app->find(QStringLiteral("homeScreen")); }
    QObject *state() const { return page() ? page()->findChild<QObject *>(QStringLiteral("homeState")) : nullptr; }
    bool checked() const { return state() && state()->property("versionChecked").toBool(); }
    int depth() const { return m_app->depth(); }

    static QString installed() { return AppInfo::versionWithoutBuild(AppInfo::packagedVersion()); }
    static QString website(const char *path)
    {
        return QString::fromUtf8(BuildConfig::websiteUrl) + QLatin1String(path);
    }

    void choose(const QString &destination)
    {
        click(AppFixture::findByAccessibleName(m_app->find(QStringLiteral("navigationRail")), destination));
    }

    int versionRequests()
    {
        int count = 0;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            if (request.path == QLatin1String("/version")) {
                ++count;
                // No headers of ours and no body.
                if (request.method != "GET" || request.target != "/version" || !request.body.isEmpty()
                    || request.hasHeader("x-api-session") || request.hasHeader("Content-Type"))
                    return -1;
            }
        }
        return count;
    }

    void answerVersion(int status, const QByteArray &body, int times = 1)
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/version"}, {"status", status},
            {"body", body.toStdString()}, {"content_type", "application/json"}, {"times", times}}));
    }

    // The root shown, once its version check has been answered.
    void startChecked()
    {
        startApp();
        QTRY_VERIFY(checked());
    }

    QQuickItem *notice() const { return m_app->find(QStringLiteral("versionNotice")); }

private slots:
    void initTestCase()
    {
#ifdef __GLIBC__
        // Freed memory is overwritten, so that a late answer touching a page
        // that is gone crashes here instead of passing unnoticed.
        mallopt(M_PERTURB, 0xA5);
#endif
        startSandbox();
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        m_urls.opened.clear();
    }

    void cleanup()
    {
        m_app.reset();
    }

    // Any difference from the installed version shows the reported text;
    // only a text "version" in a 200 answer counts.
    void noticeFollowsTheReportedVersion_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");

        const auto version = [](const QString &text) {
            return QByteArray::fromStdString(Json{{"version", text.toStdString()}}.dump());
        };
        QTest::newRow("same version") << 200 << version(installed()) << "";
        QTest::newRow("older version") << 200 << version(QStringLiteral("1.0.0")) << "1.0.0";
        QTest::newRow("newer version") << 200 << version(QStringLiteral("9.4.0")) << "9.4.0";
        QTest::newRow("written differently")
            << 200 << version(QLatin1Char('v') + installed()) << QString(QLatin1Char('v') + installed());
        QTest::newRow("with a build number")
            << 200 << version(installed() + QStringLiteral("+7")) << QString(installed() + QStringLiteral("+7"));
        QTest::newRow("no version") << 200 << QByteArray(R"({"latest":"9.4.0"})") << "";
        QTest::newRow("a number") << 200 << QByteArray(R"({"version":2})") << "";
        QTest::newRow("null") << 200 << QByteArray(R"({"version":null})") << "";
        QTest::newRow("a list") << 200 << QByteArray(R"(["9.4.0"])") << "";
        QTest::newRow("not JSON") << 200 << QByteArray("9.4.0 is out") << "";
        QTest::newRow("failed status") << 500 << version(QStringLiteral("9.4.0")) << "";
        QTest::newRow("created is no success") << 201 << version(QStringLiteral("9.4.0")) << "";
    }
    void noticeFollowsTheReportedVersion()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        answerVersion(status, body);

        startChecked();
        QCOMPARE(versionRequests(), 1);
        QVERIFY(notice());
        QCOMPARE(notice()->isVisible(), !shown.isEmpty());
        if (!shown.isEmpty()) {
            const QString text = QStringLiteral("New version available: ") + shown;
            QQuickItem *found = AppFixture::findByAccessibleName(page(), text);
            QCOMPARE(found, notice());
            // Bold, in the theme's tertiary colour.
            QObject *label = nullptr;
            for (QObject *child : notice()->findChildren<QObject *>()) {
                if (child->property("text").toString() == text)
                    label = child;
            }
            QVERIFY(label);
            QVERIFY(label->property("font").value<QFont>().bold());
            QTRY_COMPARE(label->property("color").value<QColor>(), GlobalTheme::instance()->tertiary());
        }
    }

    void linksOpenInTheBrowser_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QUrl>("opens");
        QTest::newRow("notice") << "New version available: 9.4.0" << QUrl(website("/download"));
        QTest::newRow("terms") << "Terms of Service" << QUrl(website("/terms-and-conditions"));
        QTest::newRow("donation") << "Support me on Ko-fi" << QUrl(QString::fromUtf8(BuildConfig::kofiUrl));
    }
    void linksOpenInTheBrowser()
    {
        QFETCH(QString, control);
        QFETCH(QUrl, opens);
        answerVersion(200, R"({"version":"9.4.0"})");
        startChecked();

        click(AppFixture::findByAccessibleName(page(), control));
        QTRY_COMPARE(m_urls.opened, QList<QUrl>{opens});
    }

    // The page is built anew each time Home is chosen, and each build asks
    // for the version once and shows only its own answer.
    void comingBackChecksAgain()
    {
        answerVersion(200, R"({"version":"9.4.0"})");
        startChecked();
        QCOMPARE(versionRequests(), 1);
        QVERIFY(notice()->isVisible());

        answerVersion(200, QByteArray::fromStdString(Json{{"version", installed().toStdString()}}.dump()));
        choose(QStringLiteral("Discovery"));
        QTRY_VERIFY(!page());
        choose(QStringLiteral("Home"));
        QTRY_VERIFY(checked());
        QCOMPARE(versionRequests(), 2);
        QVERIFY(!notice()->isVisible());

        choose(QStringLiteral("Profile"));
        QTRY_VERIFY(!page());
        choose(QStringLiteral("Home"));
        QTRY_VERIFY(checked());
        QCOMPARE(versionRequests(), 3);
    }

    // An answer that comes after Home was left is dropped with its page.
    void leavingDropsTheLateAnswer()
    {
        startChecked();
        choose(QStringLiteral("Profile"));
        QTRY_VERIFY(!page());
        QVERIFY(m_sandbox.clearRequests());
        answerVersion(200, R"({"version":"9.4.0"})");

        // Home and away again with no event handled in between (a click
        // handles events, and a loopback answer is quick): the page's check
        // has started, and the page is gone before anything else runs.
        auto *navigation = m_app->find(QStringLiteral("mainScreen"))->findChild<MainScreenState *>();
        QVERIFY(navigation);
        navigation->setSelectedIndex(0);
        QPointer<QObject> shownState = state();
        QVERIFY(shownState);
        QSignalSpy finished(shownState.data(), SIGNAL(versionCheckFinished()));
        navigation->setSelectedIndex(2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!shownState);

        QTRY_COMPARE(versionRequests(), 1);
        QTest::qWait(300);
        QCOMPARE(finished.count(), 0);
        QVERIFY(!page());
    }

    void layoutHasItsPieces()
    {
        startChecked();
        QQuickItem *home = page();
        QVERIFY(AppFixture::findByAccessibleName(home, QStringLiteral("Vesk Vovaredu")));
        QQuickItem *donate = AppFixture::findByAccessibleName(home, QStringLiteral("Support me on Ko-fi"));
        QQuickItem *terms = AppFixture::findByAccessibleName(home, QStringLiteral("Terms of Service"));
        QQuickItem *gear = AppFixture::findByAccessibleName(home, QStringLiteral("Settings"));
        QVERIFY(donate && terms && gear);

        // Donation above the terms line, both at the bottom; the gear top right.
        const QRectF page(home->mapToScene(QPointF(0, 0)), home->size());
        const QRectF donation(donate->mapToScene(QPointF(0, 0)), donate->size());
        const QRectF termsLink(terms->mapToScene(QPointF(0, 0)), terms->size());
        const QRectF settings(gear->mapToScene(QPointF(0, 0)), gear->size());
        QVERIFY(donation.bottom() <= termsLink.top());
        QVERIFY(page.bottom() - termsLink.bottom() < 60);
        QVERIFY(settings.top() - page.top() < 30);
        QVERIFY(page.right() - settings.right() < 30);
        QCOMPARE(donate->property("containerColor").value<QColor>(), QColor(QStringLiteral("#FF5E5B")));
        QCOMPARE(donate->property("contentColor").value<QColor>(), QColor(Qt::white));
        const QFont termsFont = terms->property("font").value<QFont>();
        QVERIFY(termsFont.underline());
        // Shown as written, not upper-cased by the style.
        QVERIFY(termsFont.resolveMask() & QFont::CapitalizationResolved);
        QCOMPARE(termsFont.capitalization(), QFont::MixedCase);
    }

    // The gear opens a page titled "Settings" on the root page stack.
    void gearOpensTheSettingsPage()
    {
        startChecked();
        QCOMPARE(depth(), 1);
        click(AppFixture::findByAccessibleName(page(), QStringLiteral("Settings")));
        QTRY_COMPARE(depth(), 2);
        QQuickItem *settings = m_app->find(QStringLiteral("settingsScreen"));
        QVERIFY(settings);
        QCOMPARE(settings->property("title").toString(), QStringLiteral("Settings"));
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());

        click(AppFixture::findByAccessibleName(settings, QStringLiteral("Back")));
        QTRY_COMPARE(depth(), 1);
        // Home stays as it was below it: no new check.
        QCOMPARE(versionRequests(), 1);
    }
};

QTEST_MAIN(TestHomePage)
#include "tst_home_page.moc"
