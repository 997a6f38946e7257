#include "app_fixture.h"
#include "debug_log.h"
#include "deep_link_receiver.h"
#include "global_theme.h"
#include "settings.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQmlProperty>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

// The application root with its page stack: incoming links, their pages and
// the theme, in a real window.
class TestShellRoot : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> m_app;
    QStringList m_log;

    QQuickItem *stack() const { return m_app->pageStack(); }
    int depth() const { return m_app->depth(); }
    QString topCode() const
    {
        QQuickItem *top = m_app->topPage();
        return top ? QQmlProperty::read(top, QStringLiteral("code")).toString() : QString();
    }
    void closeTop()
    {
        QQuickItem *top = m_app->topPage();
        QVERIFY(top);
        QQuickItem *close = AppFixture::findByAccessibleName(top, QStringLiteral("Close"));
        QVERIFY2(close, "the link page offers a close control");
        QTRY_VERIFY(!QQmlProperty::read(stack(), QStringLiteral("busy")).toBool());
        m_app->click(close);
    }

private slots:
    void init()
    {
        m_log.clear();
        setDebugLogObserver([this](const QString &line) { m_log << line; });
        m_app = std::make_unique<AppFixture>();
        m_app->store().values.insert(Settings::brightnessKey, QStringLiteral("1"));
        QVERIFY(m_app->start());
        QVERIFY(stack());
        QCOMPARE(depth(), 1);
    }

    void cleanup()
    {
        m_app.reset();
        setDebugLogObserver({});
        // Links left undelivered must not leak into the next case.
        DeepLinkReceiver::instance()->unsubscribe();
    }

    void linkOpensTheUploadPage_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("code");

        QTest::newRow("host of four") << "vovaredu://open/upload/AB12-CD34" << true << "AB12-CD34";
        QTest::newRow("host of three") << "vovaredu://ope/upload/AB12" << false << "";
        QTest::newRow("host of five") << "vovaredu://opens/upload/AB12" << false << "";
        QTest::newRow("upload alone") << "vovaredu://open/upload" << false << "";
        QTest::newRow("code with a query") << "vovaredu://open/upload/AB12?from=mail" << true << "AB12?from=mail";
    }
    void linkOpensTheUploadPage()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QFETCH(QString, code);

        QVERIFY(DeepLinkReceiver::instance()->deliver(link));
        // Every link is printed before it is handled, also one that opens nothing.
        QTRY_VERIFY(m_log.contains(QStringLiteral("test: ") + link));
        QTest::qWait(50);
        QCOMPARE(depth(), opens ? 2 : 1);
        if (opens)
            QCOMPARE(topCode(), code);
    }

    void twoLinksPushTwoPagesAndCloseReturns()
    {
        DeepLinkReceiver::instance()->deliver(QStringLiteral("vovaredu://open/upload/FIRST"));
        DeepLinkReceiver::instance()->deliver(QStringLiteral("vovaredu://open/upload/SECOND"));
        QTRY_COMPARE(depth(), 3);
        QCOMPARE(topCode(), QStringLiteral("SECOND"));

        closeTop();
        QTRY_COMPARE(depth(), 2);
        QCOMPARE(topCode(), QStringLiteral("FIRST"));
    }

    // A link that started the application waits for the page stack and then
    // opens its page.
    void linkBeforeTheRootExistsOpensOnceItDoes()
    {
        m_app.reset();
        DeepLinkReceiver::instance()->unsubscribe();
        DeepLinkReceiver::instance()->takeArguments(
            {QStringLiteral("--flag"), QStringLiteral("vovaredu://open/upload/COLD")});
        m_app = std::make_unique<AppFixture>();
        QVERIFY(m_app->start());
        QTRY_COMPARE(depth(), 2);
        QCOMPARE(topCode(), QStringLiteral("COLD"));
    }

    // Nobody is signed in: the rail offers Home, Discovery and Profile, and
    // choosing one shows its page.
    void railShowsTheSignedOutDestinations()
    {
        QQuickItem *rail = m_app->find(QStringLiteral("navigationRail"));
        QVERIFY(rail);
        for (const char *label : {"Home", "Discovery", "Profile"})
            QVERIFY2(AppFixture::findByAccessibleName(rail, QString::fromLatin1(label)), label);
        for (const char *label : {"Upload", "Codes", "Avatars"})
            QVERIFY2(!AppFixture::findByAccessibleName(rail, QString::fromLatin1(label)), label);

        QQuickItem *profile = AppFixture::findByAccessibleName(rail, QStringLiteral("Profile"));
        m_app->click(profile);
        QQuickItem *page = m_app->find(QStringLiteral("mainPage"));
        QVERIFY(page);
        QTRY_VERIFY(AppFixture::findByAccessibleName(page, QStringLiteral("Profile")));
        QVERIFY(!AppFixture::findByAccessibleName(page, QStringLiteral("Home")));
    }

    void otherSchemesAreRefused()
    {
        QVERIFY(!DeepLinkReceiver::instance()->deliver(QStringLiteral("https://open/upload/AB12")));
        QVERIFY(!DeepLinkReceiver::instance()->deliver(QStringLiteral("file:///etc/passwd")));
        QTest::qWait(50);
        QCOMPARE(depth(), 1);
        QVERIFY(m_log.filter(QStringLiteral("test: ")).isEmpty());
    }

    // A brightness change rebuilds the theme and moves every colour to its
    // new value over 200 ms, keeping the open pages.
    void brightnessChangeCrossFadesAndKeepsPages()
    {
        DeepLinkReceiver::instance()->deliver(QStringLiteral("vovaredu://open/upload/KEEP"));
        QTRY_COMPARE(depth(), 2);

        QQmlExpression themeExpression(qmlContext(m_app->root()), m_app->root(), QStringLiteral("Theme"));
        QObject *theme = qvariant_cast<QObject *>(themeExpression.evaluate());
        QVERIFY(theme);
        const QColor lightSurface = QQmlProperty::read(theme, QStringLiteral("surface")).value<QColor>();
        QVERIFY(!GlobalTheme::instance()->dark());

        Settings::instance()->setBrightness(Settings::Brightness::Dark);
        QVERIFY(GlobalTheme::instance()->dark());
        const QColor darkSurface = GlobalTheme::instance()->surface();
        QVERIFY(darkSurface != lightSurface);

        QTest::qWait(60);
        const QColor midway = QQmlProperty::read(theme, QStringLiteral("surface")).value<QColor>();
        QVERIFY2(midway != lightSurface && midway != darkSurface, qPrintable(midway.name()));
        QVERIFY(midway.lightness() < lightSurface.lightness() && midway.lightness() > darkSurface.lightness());

        QTRY_COMPARE(QQmlProperty::read(theme, QStringLiteral("surface")).value<QColor>(), darkSurface);
        QCOMPARE(depth(), 2);
        QCOMPARE(topCode(), QStringLiteral("KEEP"));
    }
};

QTEST_MAIN(TestShellRoot)
#include "tst_shell_root.moc"
