#include "app_config.h"
#include "build_config.h"
#include "sandboxed_app_test.h"
#include "url_recorder.h"
#include "user.h"
#include "vrc_user.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QUrlQuery>

#include <QCoro/QCoroTask>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

namespace {
const QString demoEmail = QStringLiteral("creator@vovaredu.example");
const QString registered = QStringLiteral("Registered: 2024-02-11 09:30:00");
} // namespace

// The creator profile page in the real application root, against the
// stand-in service, driven by what its controls are called.
class TestCreatorProfilePage : public SandboxedAppTest {
    Q_OBJECT

    QQuickItem *topPage() const { return m_app->topPage(); }
    QQuickItem *onPage(const QString &name) const { return AppFixture::findByAccessibleName(topPage(), name); }
    QQuickItem *onScreen(const QString &name) const { return m_app->findInWindow(name); }
    QQuickItem *rail() const { return m_app->find(QStringLiteral("navigationRail")); }
    bool railShows(const QString &label) const { return AppFixture::findByAccessibleName(rail(), label) != nullptr; }
    QString fieldText(const QString &label) const
    {
        QQuickItem *field = onPage(label);
        return field ? field->property("text").toString() : QStringLiteral("<missing>");
    }
    // Replaces what a field holds, as a user would: select all, then type.
    void retype(QQuickItem *field, const QString &value)
    {
        click(field);
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&m_app->view(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&m_app->view(), Qt::Key_Backspace);
        m_app->typeText(value);
        QCOMPARE(field->property("text").toString(), value);
    }

    // The creator page opened from the Profile destination; the app runs.
    void openCreatorPage()
    {
        if (!m_app)
            startApp();
        click(AppFixture::findByAccessibleName(rail(), QStringLiteral("Profile")));
        QTRY_VERIFY(m_app->find(QStringLiteral("profileScreen")));
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("Creator Login")));
        QTRY_COMPARE(topPage()->objectName(), QStringLiteral("creatorLoginPage"));
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
    }

    // Back to the navigation, whose rail the page covered.
    void back()
    {
        click(onPage(QStringLiteral("Back")));
        QTRY_COMPARE(m_app->depth(), 1);
        QTRY_VERIFY(!QQmlProperty::read(m_app->pageStack(), QStringLiteral("busy")).toBool());
    }

    void signIn(const QString &username, const QString &password)
    {
        type(onPage(QStringLiteral("Username or email")), username);
        type(onPage(QStringLiteral("Password")), password);
        click(onPage(QStringLiteral("Login")));
    }

    void openSignedIn()
    {
        openCreatorPage();
        signIn(text(demo::kCreatorUsername), text(demo::kCreatorPassword));
        QTRY_VERIFY(onPage(registered));
        QTRY_VERIFY(onPage(QStringLiteral("Save")));
    }

    QString serverEmail(std::string_view username)
    {
        const Json state = m_sandbox.state();
        for (const Json &creator : state.at("service").at("creators")) {
            if (creator["username"] == username)
                return QString::fromStdString(creator["email"].get<std::string>());
        }
        return QStringLiteral("<missing>");
    }

    // The sheet is a popup: an object of the page, shown on the window's overlay.
    QObject *saveSheet() const { return topPage()->findChild<QObject *>(QStringLiteral("saveSheet")); }
    bool sheetOpen() const { return saveSheet() && saveSheet()->property("visible").toBool(); }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
        VrcUser::instance()->resetForTest();
    }

    void cleanup()
    {
        m_app.reset();
        User::instance()->resetForTest();
    }

    // Signing in turns the page into the account, under the same title, and
    // adds the creator's destinations to the rail.
    void signInShowsTheAccount()
    {
        startApp();
        QVERIFY(railShows(QStringLiteral("Profile")));
        QVERIFY(!railShows(QStringLiteral("Codes")));
        QVERIFY(!railShows(QStringLiteral("Avatars")));
        openCreatorPage();
        QVERIFY(onPage(QStringLiteral("Creator Login")));

        signIn(text(demo::kCreatorUsername), text(demo::kCreatorPassword));
        QTRY_VERIFY(onPage(registered));
        QVERIFY(onPage(QStringLiteral("Creator Login")));
        QVERIFY(!onPage(QStringLiteral("Username or email")));

        QCOMPARE(fieldText(QStringLiteral("Username")), text(demo::kCreatorUsername));
        QCOMPARE(fieldText(QStringLiteral("Email")), demoEmail);
        QCOMPARE(fieldText(QStringLiteral("Gumroad")), QStringLiteral("gum_demo_creator"));
        QCOMPARE(fieldText(QStringLiteral("Shopify")), QString());
        for (const QString &name : {QStringLiteral("Api key"), QStringLiteral("View Gumroad products"),
                 QStringLiteral("Logout"), QStringLiteral("Save")})
            QVERIFY2(onPage(name), qPrintable(name));
        QTRY_COMPARE(m_app->store().values.value(User::sessionKey), User::instance()->session());

        back();
        QVERIFY(railShows(QStringLiteral("Codes")));
        QVERIFY(railShows(QStringLiteral("Avatars")));
    }

    void refusedSignInSaysWhy_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "not-the-password" << 0 << "Incorrect Username and/or Password";
        QTest::newRow("server error") << text(demo::kCreatorPassword) << 500 << "Something went wrong";
    }
    void refusedSignInSaysWhy()
    {
        QFETCH(QString, password);
        QFETCH(int, fault);
        QFETCH(QString, message);
        if (fault)
            QVERIFY(m_sandbox.addFault(Json{{"target", "/login"}, {"status", fault}, {"body", "{}"}}));
        openCreatorPage();
        signIn(text(demo::kCreatorUsername), password);
        QTRY_COMPARE(description(onPage(QStringLiteral("Username or email"))), message);
        QCOMPARE(description(onPage(QStringLiteral("Password"))), passwordDescription(message));
        QTRY_VERIFY(onPage(QStringLiteral("Login"))->isEnabled());
        QVERIFY(!User::instance()->signedIn());
        QCOMPARE(fieldText(QStringLiteral("Password")), password);
        back();
        QVERIFY(!railShows(QStringLiteral("Codes")));
    }

    // The key shows as bullets until its field is tapped, and hides again on
    // a tap anywhere outside it.
    void apiKeyShowsOnlyWhenTapped()
    {
        openSignedIn();
        const QString key = text(demo::kCreatorApiKey);
        const QString bullets(key.size(), QChar(0x2022));
        QQuickItem *field = onPage(QStringLiteral("Api key"));
        QVERIFY(field);
        QCOMPARE(field->property("text").toString(), bullets);
        QVERIFY(!field->property("text").toString().contains(QStringLiteral("vk_")));

        click(field);
        QTRY_COMPARE(field->property("text").toString(), key);
        QVERIFY(field->property("selectByMouse").toBool());
        QVERIFY(field->property("readOnly").toBool());

        click(onPage(registered));
        QTRY_COMPARE(field->property("text").toString(), bullets);

        click(field);
        QTRY_COMPARE(field->property("text").toString(), key);
        click(onPage(QStringLiteral("Email")));
        QTRY_COMPARE(field->property("text").toString(), bullets);
    }

    // An edited e-mail address saved: "Saved", and the service has it.
    void saveSendsTheEdit()
    {
        openSignedIn();
        const QString changed = QStringLiteral("new.creator@vovaredu.example");
        retype(onPage(QStringLiteral("Email")), changed);
        QVERIFY(m_sandbox.clearRequests());

        click(onPage(QStringLiteral("Save")));
        QTRY_VERIFY(onScreen(QStringLiteral("Saved")));
        QCOMPARE(serverEmail(demo::kCreatorUsername), changed);
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body,
            QByteArray(
                R"({"username":"demo-creator","email":"new.creator@vovaredu.example","gumroad":"gum_demo_creator"})"));
        QCOMPARE(fieldText(QStringLiteral("Email")), changed);
        QVERIFY(!QQmlProperty::read(saveSheet(), QStringLiteral("failed")).toBool());

        // A tap on the sheet closes it.
        QTest::qWait(300);
        click(onScreen(QStringLiteral("Saved")));
        QTRY_VERIFY(!sheetOpen());
    }

    // A save the service refuses, or that cannot reach it, says so in red and
    // keeps everything typed.
    void refusedSaveKeepsTheText_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("refused") << QByteArray(R"({"method":"POST","target":"/account","status":409,"body":"{}"})")
                                 << "Your changes were not saved.";
        QTest::newRow("unreachable") << QByteArray(R"({"method":"POST","target":"/account","drop":true})")
                                     << "Your changes were not saved. Could not reach the server. Check your "
                                        "connection and try again.";
    }
    void refusedSaveKeepsTheText()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        openSignedIn();
        const QString email = QStringLiteral("kept@vovaredu.example");
        const QString shopify = QStringLiteral("kept-shop");
        retype(onPage(QStringLiteral("Email")), email);
        type(onPage(QStringLiteral("Shopify")), shopify);
        QVERIFY(m_sandbox.addFault(Json::parse(fault.toStdString())));

        click(onPage(QStringLiteral("Save")));
        QTRY_VERIFY(onScreen(message));
        QVERIFY(!onScreen(QStringLiteral("Saved")));
        QVERIFY(QQmlProperty::read(saveSheet(), QStringLiteral("failed")).toBool());
        QCOMPARE(serverEmail(demo::kCreatorUsername), demoEmail);
        QCOMPARE(fieldText(QStringLiteral("Email")), email);
        QCOMPARE(fieldText(QStringLiteral("Shopify")), shopify);
        QCOMPARE(fieldText(QStringLiteral("Username")), text(demo::kCreatorUsername));

        // The next save goes through with the same texts.
        QTRY_VERIFY(onPage(QStringLiteral("Save")));
        QTest::qWait(300);
        click(onScreen(message));
        QTRY_VERIFY(!sheetOpen());
        click(onPage(QStringLiteral("Save")));
        QTRY_VERIFY(onScreen(QStringLiteral("Saved")));
        QCOMPARE(serverEmail(demo::kCreatorUsername), email);
    }

    // The authorize page opens with the three query values, whatever
    // characters the service address holds.
    void gumroadOpensTheAuthorizePage()
    {
        openSignedIn();
        UrlRecorder recorder;
        click(onPage(QStringLiteral("View Gumroad products")));
        QTRY_COMPARE(recorder.opened.size(), 1);
        const QUrl opened = recorder.opened.first();
        const QUrl page(QString::fromUtf8(BuildConfig::gumroadAuthorizeUrl));
        QCOMPARE(opened.adjusted(QUrl::RemoveQuery), page);
        // The service address travels as one encoded value of the query.
        QVERIFY2(opened.query(QUrl::FullyEncoded)
                     .contains(QStringLiteral("redirect_uri=")
                         + QString::fromLatin1(QUrl::toPercentEncoding(m_sandbox.serviceUrl().toString()))),
            qPrintable(opened.toString(QUrl::FullyEncoded)));
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItems(QUrl::FullyDecoded).size(), 3);
        QCOMPARE(query.queryItemValue(QStringLiteral("client_id"), QUrl::FullyDecoded),
            QString::fromUtf8(BuildConfig::gumroadClientId));
        QCOMPARE(query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded),
            m_sandbox.serviceUrl().toString() + QStringLiteral("/oauth/gumroad"));
        QCOMPARE(query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded), QStringLiteral("view_profile"));
    }

    // Logout returns to the form and takes the creator's destinations away;
    // a new sign-in through the form shows the new account.
    void logoutReturnsToTheForm()
    {
        openSignedIn();
        back();
        QVERIFY(railShows(QStringLiteral("Avatars")));
        openCreatorPage();
        QTRY_VERIFY(onPage(QStringLiteral("Logout")));
        const QByteArray token = User::instance()->session().toUtf8();
        QVERIFY(m_sandbox.clearRequests());

        click(onPage(QStringLiteral("Logout")));
        QTRY_VERIFY(onPage(QStringLiteral("Username or email")));
        QVERIFY(onPage(QStringLiteral("Creator Login")));
        QVERIFY(!User::instance()->signedIn());
        QTRY_VERIFY(!m_app->store().values.contains(User::sessionKey));
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].path, QStringLiteral("/logout"));
        QCOMPARE(sent[0].header("x-api-session"), token);
        back();
        QVERIFY(!railShows(QStringLiteral("Codes")));
        QVERIFY(!railShows(QStringLiteral("Avatars")));

        openCreatorPage();
        signIn(text(demo::kOtherCreatorUsername), text(demo::kOtherCreatorPassword));
        QTRY_VERIFY(onPage(QStringLiteral("Registered: 2024-02-20 17:05:00")));
        QTRY_COMPARE(fieldText(QStringLiteral("Username")), text(demo::kOtherCreatorUsername));
        QCOMPARE(fieldText(QStringLiteral("Email")), QStringLiteral("other@vovaredu.example"));
        QCOMPARE(fieldText(QStringLiteral("Shopify")), QStringLiteral("other-shop.myshopify.example"));
        QCOMPARE(fieldText(QStringLiteral("Api key")), QString(text(demo::kOtherCreatorApiKey).size(), QChar(0x2022)));
    }

    // An account fetch while the creator edits leaves the typed texts alone.
    void laterFetchKeepsTheTypedText()
    {
        openSignedIn();
        retype(onPage(QStringLiteral("Gumroad")), QStringLiteral("typed"));
        QVERIFY(QCoro::waitFor(User::instance()->get()));
        QCOMPARE(fieldText(QStringLiteral("Gumroad")), QStringLiteral("typed"));
        QCOMPARE(User::instance()->gumroad(), QStringLiteral("gum_demo_creator"));
    }

    // A stored token the service takes signs the creator in at start: the
    // rail shows the creator's destinations and the page opens on the account.
    void storedSessionSignsInAtStart()
    {
        // The fixture's store is in place before the sign-in keeps its token.
        m_app = std::make_unique<AppFixture>();
        signInDemoCreator();
        const QString token = User::instance()->session();
        QTRY_COMPARE(m_app->store().values.value(User::sessionKey), token);
        // A new run: nothing of the account in memory, the token in the store.
        User::instance()->resetForTest();
        QVERIFY(m_app->start());
        QTRY_VERIFY(railShows(QStringLiteral("Codes")));
        QVERIFY(railShows(QStringLiteral("Avatars")));
        QVERIFY(User::instance()->signedIn());
        // The rail has just gained two destinations; let it settle first.
        QTest::qWait(300);

        click(AppFixture::findByAccessibleName(rail(), QStringLiteral("Profile")));
        QTRY_VERIFY_WITH_TIMEOUT(m_app->find(QStringLiteral("profileScreen")), 15000);
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("Creator Login")));
        QTRY_VERIFY(onPage(registered));
        QCOMPARE(fieldText(QStringLiteral("Email")), demoEmail);
    }
};

QTEST_MAIN(TestCreatorProfilePage)
#include "tst_creator_profile_page.moc"
