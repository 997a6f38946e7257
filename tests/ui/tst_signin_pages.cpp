#include "app_config.h"
#include "error_surface.h"
#include "sandboxed_app_test.h"
#include "vrc_user.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(VeskPlugin)

using Json = nlohmann::ordered_json;

namespace {

const QString incorrect = QStringLiteral("Username and/or Password incorrect");
const QString unreachable = QStringLiteral("Could not reach VRChat. Check your connection and try again.");
const QString emailPrompt = QStringLiteral("your verification code has been sent to your email");
const QString appPrompt = QStringLiteral("please input your authentication code from your selected app");
} // namespace

// The profile page, the VRChat sign-in page and the second-factor dialog in
// the real application root, against the stand-in servers, driven the way a
// user drives them: by what the controls are called.
class TestSigninPages : public SandboxedAppTest {
    Q_OBJECT

    QQuickItem *stack() const { return m_app->pageStack(); }
    QQuickItem *topPage() const { return m_app->topPage(); }
    // Dialogs live on the window's overlay, outside the page.
    QQuickItem *window() const { return m_app->view().contentItem(); }
    QQuickItem *onPage(const QString &name) const { return AppFixture::findByAccessibleName(topPage(), name); }
    QQuickItem *onScreen(const QString &name) const { return m_app->findInWindow(name); }

    // Whether a visible text item below `from` reads exactly this.
    static bool showsText(QQuickItem *from, const QString &value)
    {
        if (!from || !from->isVisible())
            return false;
        if (from->inherits("QQuickText") && from->property("text").toString() == value && from->opacity() > 0)
            return true;
        const auto children = from->childItems();
        return std::any_of(
            children.begin(), children.end(), [&](QQuickItem *child) { return showsText(child, value); });
    }

    // Delivered at once, with no event processing before or after, so an
    // attempt that it starts cannot have finished when it returns.
    void pressEnterNow()
    {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QCoreApplication::sendEvent(&m_app->view(), &press);
        QCoreApplication::sendEvent(&m_app->view(), &release);
    }

    QList<SandboxRequest> requestsTo(const QString &path)
    {
        QList<SandboxRequest> found;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }
    static QString signInPath() { return QStringLiteral("/api/1/auth/user"); }

    void useVrchatAt(const QUrl &url)
    {
        AppConfig config;
        config.serviceApiUrl = m_sandbox.serviceUrl();
        config.vrchatApiUrl = url;
        config.thumbnailCdnUrl = m_sandbox.cdnUrl();
        AppConfig::setCurrent(config);
    }

    // The app with the VRChat sign-in page open on top of the navigation.
    void openSignInPage()
    {
        startApp();
        click(
            AppFixture::findByAccessibleName(m_app->find(QStringLiteral("navigationRail")), QStringLiteral("Profile")));
        QTRY_VERIFY(m_app->find(QStringLiteral("profileScreen")));
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("VRC Login")));
        QTRY_COMPARE(topPage()->objectName(), QStringLiteral("profileUserScreen"));
        QTRY_VERIFY(!QQmlProperty::read(stack(), QStringLiteral("busy")).toBool());
        QVERIFY(onPage(QStringLiteral("VrChat Login")));
    }

    void signIn(const QString &username, const QString &password)
    {
        type(onPage(QStringLiteral("Username or email")), username);
        type(onPage(QStringLiteral("Password")), password);
        click(onPage(QStringLiteral("Login")));
    }

    QQuickItem *verifyDialog() const { return onScreen(QStringLiteral("Vrc Verification")); }

    // Signs in with an account that asks for a second factor and waits for
    // the dialog.
    void openVerification(std::string_view username, std::string_view password)
    {
        openSignInPage();
        signIn(text(username), text(password));
        QTRY_VERIFY(verifyDialog());
        QTRY_VERIFY(onScreen(QStringLiteral("Login"))->isEnabled());
    }

    void enterCode(const QString &code)
    {
        QQuickItem *field = onScreen(QStringLiteral("Code"));
        QVERIFY(field);
        if (!code.isEmpty())
            type(field, code);
        else
            click(field);
        QTest::keyClick(&m_app->view(), Qt::Key_Return);
    }

private slots:
    void initTestCase() { QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString())); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        useVrchatAt(m_sandbox.vrchatUrl());
        VrcUser::instance()->resetForTest();
    }

    void cleanup()
    {
        m_app.reset();
        VrcUser::instance()->resetForTest();
    }

    // Signing in with the e-mail second factor, then starting again: the
    // cookie kept in the store restores the session without a form.
    void emailSignInSurvivesARestart()
    {
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        enterCode(text(demo::kEmailCode));
        QTRY_VERIFY(onPage(QStringLiteral("Logged in as: ") + text(demo::kEmailDisplayName)));
        const auto kept = m_app->store().values;
        QVERIFY(kept.contains(VrcUser::cookieKey));

        // A new run: nothing of the session in memory, the store as it was left.
        m_app.reset();
        VrcUser::instance()->resetForTest();
        QVERIFY(m_sandbox.clearRequests());
        m_app = std::make_unique<AppFixture>();
        m_app->store().values = kept;
        QVERIFY(m_app->start());
        QTRY_VERIFY(VrcUser::instance()->loaded());
        QVERIFY(VrcUser::instance()->signedIn());
        QQuickItem *rail = m_app->find(QStringLiteral("navigationRail"));
        QTRY_VERIFY(AppFixture::findByAccessibleName(rail, QStringLiteral("Upload")));
        // Restored from the cookie alone: no credentials were sent again.
        const auto signIns = requestsTo(signInPath());
        QCOMPARE(signIns.size(), 1);
        QVERIFY(!signIns[0].hasHeader("Authorization"));
        QCOMPARE(signIns[0].header("Cookie"), kept.value(VrcUser::cookieKey).toUtf8());

        click(AppFixture::findByAccessibleName(rail, QStringLiteral("Profile")));
        QTRY_VERIFY(m_app->find(QStringLiteral("profileScreen")));
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("VRC Login")));
        QTRY_VERIFY(onPage(QStringLiteral("Logged in as: ") + text(demo::kEmailDisplayName)));
    }

    // Both option cards side by side, 50 apart, on one line when they fit
    // and wrapping onto a second line when they do not.
    void optionCardsWrap()
    {
        startApp();
        click(
            AppFixture::findByAccessibleName(m_app->find(QStringLiteral("navigationRail")), QStringLiteral("Profile")));
        QTRY_VERIFY(m_app->find(QStringLiteral("profileScreen")));
        QQuickItem *screen = m_app->find(QStringLiteral("profileScreen"));
        QQuickItem *vrc = AppFixture::findByAccessibleName(screen, QStringLiteral("VRC Login"));
        QQuickItem *creator = AppFixture::findByAccessibleName(screen, QStringLiteral("Creator Login"));
        QVERIFY(vrc && creator);
        QTRY_COMPARE(creator->mapToScene({}).y(), vrc->mapToScene({}).y());
        QCOMPARE(creator->mapToScene({}).x() - (vrc->mapToScene({}).x() + vrc->width()), 50.0);

        m_app->view().resize(420, 720);
        QTRY_VERIFY(creator->mapToScene({}).y() >= vrc->mapToScene({}).y() + vrc->height() + 50);
        QCOMPARE(creator->mapToScene({}).x(), vrc->mapToScene({}).x());
    }

    // The creator card opens its page on top of the navigation; back returns.
    void creatorCardOpensItsPage()
    {
        startApp();
        click(
            AppFixture::findByAccessibleName(m_app->find(QStringLiteral("navigationRail")), QStringLiteral("Profile")));
        QTRY_VERIFY(m_app->find(QStringLiteral("profileScreen")));
        click(AppFixture::findByAccessibleName(
            m_app->find(QStringLiteral("profileScreen")), QStringLiteral("Creator Login")));
        QTRY_COMPARE(topPage()->objectName(), QStringLiteral("creatorLoginPage"));
        QVERIFY(onPage(QStringLiteral("Creator Login")));
        QTRY_VERIFY(!QQmlProperty::read(stack(), QStringLiteral("busy")).toBool());
        click(onPage(QStringLiteral("Back")));
        QTRY_COMPARE(QQmlProperty::read(stack(), QStringLiteral("depth")).toInt(), 1);
    }

    void emptyFieldsSendNothing_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << ""
                                    << "";
        QTest::newRow("no password") << "demo"
                                     << "";
        QTest::newRow("no username") << ""
                                     << "demo-pass";
    }
    void emptyFieldsSendNothing()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        openSignInPage();
        if (!username.isEmpty())
            type(onPage(QStringLiteral("Username or email")), username);
        if (!password.isEmpty())
            type(onPage(QStringLiteral("Password")), password);
        click(onPage(QStringLiteral("Login")));

        QTRY_COMPARE(description(onPage(QStringLiteral("Username or email"))),
            username.isEmpty() ? QStringLiteral("Empty field") : QString());
        QCOMPARE(description(onPage(QStringLiteral("Password"))),
            passwordDescription(password.isEmpty() ? QStringLiteral("Empty field") : QString()));
        QVERIFY(onPage(QStringLiteral("Login"))->isEnabled());
        QTest::qWait(100);
        QVERIFY(requestsTo(signInPath()).isEmpty());
    }

    // What VrcUser.login reports stands under both fields, stays while the
    // user types, and goes the moment the next attempt starts.
    void failedSignInShowsTheErrorUnderBothFields_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << text(demo::kPlainUsername) << "not-the-password" << 0 << incorrect;
        QTest::newRow("no upload permission") << text(demo::kNoAccessUsername) << text(demo::kNoAccessPassword) << 0
                                              << "You do not meet the required permissions to upload avatars";
        QTest::newRow("server error") << text(demo::kPlainUsername) << text(demo::kPlainPassword) << 500
                                      << "Something went wrong";
    }
    void failedSignInShowsTheErrorUnderBothFields()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, status);
        QFETCH(QString, message);
        if (status)
            QVERIFY(m_sandbox.addFault(
                Json{{"method", "GET"}, {"target", "/api/1/auth/user"}, {"status", status}, {"times", 2}}));
        openSignInPage();
        signIn(username, password);

        QQuickItem *usernameField = onPage(QStringLiteral("Username or email"));
        QQuickItem *passwordField = onPage(QStringLiteral("Password"));
        QTRY_COMPARE(description(usernameField), message);
        QCOMPARE(description(passwordField), passwordDescription(message));
        QVERIFY(showsText(topPage(), message));
        QVERIFY(onPage(QStringLiteral("Login"))->isEnabled());
        QVERIFY(!VrcUser::instance()->signedIn());

        type(passwordField, QStringLiteral("x"));
        type(usernameField, QStringLiteral("y"));
        QTest::qWait(50);
        QCOMPARE(description(usernameField), message);
        QCOMPARE(description(passwordField), passwordDescription(message));

        pressEnterNow();
        QCOMPARE(description(usernameField), QString());
        QCOMPARE(description(passwordField), passwordDescription(QString()));
        QVERIFY(!onPage(QStringLiteral("Login"))->isEnabled());
        // The texts stay what the user typed.
        QCOMPARE(usernameField->property("text").toString(), username + QStringLiteral("y"));
        QCOMPARE(passwordField->property("text").toString(), password + QStringLiteral("x"));
        QTRY_VERIFY(onPage(QStringLiteral("Login"))->isEnabled());
    }

    // "Login" is disabled while an attempt is under way, and Enter in a
    // field still starts another one.
    void secondEnterStartsSecondAttempt()
    {
        openSignInPage();
        type(onPage(QStringLiteral("Username or email")), text(demo::kPlainUsername));
        type(onPage(QStringLiteral("Password")), QStringLiteral("not-the-password"));
        QVERIFY(onPage(QStringLiteral("Login"))->isEnabled());

        pressEnterNow();
        QVERIFY(!onPage(QStringLiteral("Login"))->isEnabled());
        pressEnterNow();
        QVERIFY(!onPage(QStringLiteral("Login"))->isEnabled());

        QTRY_COMPARE(requestsTo(signInPath()).size(), 2);
        for (const SandboxRequest &request : requestsTo(signInPath()))
            QVERIFY(request.header("Authorization").startsWith("Basic "));
        QTRY_VERIFY(onPage(QStringLiteral("Login"))->isEnabled());
        QTRY_COMPARE(description(onPage(QStringLiteral("Password"))), passwordDescription(incorrect));
    }

    // A sign-in without a second factor shows who is signed in; "Logout"
    // turns the page back into an empty form.
    void signInAndLogout()
    {
        openSignInPage();
        signIn(text(demo::kPlainUsername), text(demo::kPlainPassword));
        const QString shown = QStringLiteral("Logged in as: ") + text(demo::kPlainDisplayName);
        QTRY_VERIFY(onPage(shown));
        QVERIFY(VrcUser::instance()->signedIn());
        QVERIFY(!onPage(QStringLiteral("Username or email")));

        click(onPage(QStringLiteral("Logout")));
        QTRY_VERIFY(onPage(QStringLiteral("Username or email")));
        QVERIFY(!VrcUser::instance()->signedIn());
        QVERIFY(!onPage(shown));
        QCOMPARE(onPage(QStringLiteral("Username or email"))->property("text").toString(), QString());
        QCOMPARE(onPage(QStringLiteral("Password"))->property("text").toString(), QString());
        QCOMPARE(description(onPage(QStringLiteral("Password"))), passwordDescription(QString()));
        QVERIFY(!m_app->store().values.contains(VrcUser::cookieKey));
    }

    // A store that cannot delete the cookie: the page still signs out, and
    // the error surface says why the sign-in may come back.
    void logoutWithAFailingStoreStillSignsOut()
    {
        openSignInPage();
        signIn(text(demo::kPlainUsername), text(demo::kPlainPassword));
        QTRY_VERIFY(onPage(QStringLiteral("Logout")));
        m_app->store().failWith = StoreError::Kind::AccessDenied;
        ErrorSurface::instance()->clear();

        click(onPage(QStringLiteral("Logout")));
        QTRY_VERIFY(onPage(QStringLiteral("Username or email")));
        QVERIFY(!VrcUser::instance()->signedIn());
        QTRY_COMPARE(ErrorSurface::instance()->message(), QStringLiteral("The secure store is not reachable."));
        m_app->store().failWith.reset();
    }

    // VRChat accepts the sign-in but the service does not register it: the
    // form says so and the user stays signed out, but VRChat's cookie stays
    // stored for the next start.
    void failedRegistrationSaysSomethingWentWrong()
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "POST"}, {"target", "/session"}, {"status", 500}, {"body", "{}"}}));
        openSignInPage();
        signIn(text(demo::kPlainUsername), text(demo::kPlainPassword));
        QTRY_COMPARE(description(onPage(QStringLiteral("Username or email"))), QStringLiteral("Something went wrong"));
        QVERIFY(onPage(QStringLiteral("Login"))->isEnabled());
        QVERIFY(!VrcUser::instance()->signedIn());
        QVERIFY(m_app->store().values.value(VrcUser::cookieKey).startsWith("auth="));
    }

    // The same after a correct code: the dialog says so and stays; it is not
    // the rank refusal.
    void failedRegistrationAfterTheCodeSaysSo()
    {
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        QVERIFY(m_sandbox.addFault(Json{{"method", "POST"}, {"target", "/session"}, {"status", 500}, {"body", "{}"}}));
        enterCode(text(demo::kEmailCode));
        QTRY_VERIFY(showsText(window(), QStringLiteral("Something went wrong")));
        QVERIFY(verifyDialog());
        QVERIFY(!onScreen(QStringLiteral("Insufficient upload permissions")));
        QVERIFY(!VrcUser::instance()->signedIn());
        QVERIFY(m_app->store().values.value(VrcUser::cookieKey).startsWith("auth="));
    }

    // "Resend code" after a wrong code still signs in again with the first
    // attempt's credentials, and the new code completes the sign-in.
    void resendCodeAfterAWrongCode()
    {
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        enterCode(QStringLiteral("000000"));
        QTRY_COMPARE(requestsTo(QStringLiteral("/api/1/auth/twofactorauth/emailotp/verify")).size(), 1);
        // The wrong code's answer is in before the resend.
        QTest::qWait(200);

        click(onScreen(QStringLiteral("Resend code")));
        QTRY_COMPARE(requestsTo(signInPath()).size(), 2);
        const SandboxRequest again = requestsTo(signInPath()).last();
        QCOMPARE(again.header("Authorization"), requestsTo(signInPath()).first().header("Authorization"));
        QVERIFY(!again.hasHeader("Cookie"));
        QTest::qWait(200);
        QVERIFY(!showsText(window(), incorrect));

        onScreen(QStringLiteral("Code"))->setProperty("text", QString());
        enterCode(text(demo::kEmailCode));
        QTRY_VERIFY(onPage(QStringLiteral("Logged in as: ") + text(demo::kEmailDisplayName)));
    }

    // The kind VRChat names picks the prompt and whether a new code can be
    // asked for.
    void dialogFollowsTheKind_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<bool>("resend");
        QTest::newRow("emailOtp") << text(demo::kEmailUsername) << text(demo::kEmailPassword) << emailPrompt << true;
        QTest::newRow("totp") << text(demo::kTotpUsername) << text(demo::kTotpPassword) << appPrompt << false;
    }
    void dialogFollowsTheKind()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, prompt);
        QFETCH(bool, resend);
        openVerification(username.toStdString(), password.toStdString());

        QVERIFY(onScreen(prompt));
        QVERIFY(!onScreen(prompt == emailPrompt ? appPrompt : emailPrompt));
        QCOMPARE(onScreen(QStringLiteral("Resend code")) != nullptr, resend);
        QVERIFY(onScreen(QStringLiteral("Verify")));
        QVERIFY(onScreen(QStringLiteral("Code")));
        // The card: at most 500 wide, corners of 25.
        QObject *dialog = m_app->view().contentItem()->findChild<QObject *>(QStringLiteral("verifyDialog"));
        QVERIFY(dialog);
        QVERIFY(dialog->property("width").toReal() <= 500);
        auto *card = qvariant_cast<QQuickItem *>(dialog->property("contentItem"));
        QCOMPARE(card->property("radius").toReal(), 25.0);
        // Everything the dialog shows sits on the card.
        const QRectF cardArea = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        for (const QString &name :
            {QStringLiteral("Vrc Verification"), QStringLiteral("Code"), QStringLiteral("Verify")}) {
            QQuickItem *item = onScreen(name);
            QVERIFY2(
                cardArea.contains(item->mapRectToScene(QRectF(0, 0, item->width(), item->height()))), qPrintable(name));
        }
    }

    void codeValidation_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("five digits") << "12345"
                                     << "Field should only contain 6 numbers";
        QTest::newRow("six with a letter") << "12a456"
                                           << "Field must only be whole numbers";
        QTest::newRow("empty") << ""
                               << "Field cannot be empty";
    }
    void codeValidation()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        enterCode(code);

        QTRY_COMPARE(description(onScreen(QStringLiteral("Code"))), message);
        QVERIFY(showsText(window(), message));
        QCOMPARE(onScreen(QStringLiteral("Code"))->property("text").toString(), code);
        QTest::qWait(100);
        QVERIFY(requestsTo(QStringLiteral("/api/1/auth/twofactorauth/emailotp/verify")).isEmpty());
        QVERIFY(verifyDialog());
    }

    // A wrong code leaves the dialog open and silent; the right one then
    // completes the sign-in and the page shows the profile.
    void emailCodeSignsIn()
    {
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        enterCode(QStringLiteral("000000"));
        QTRY_COMPARE(requestsTo(QStringLiteral("/api/1/auth/twofactorauth/emailotp/verify")).size(), 1);
        QTest::qWait(100);
        QVERIFY(verifyDialog());
        QCOMPARE(description(onScreen(QStringLiteral("Code"))), QString());
        QVERIFY(!onScreen(unreachable));
        QVERIFY(!VrcUser::instance()->signedIn());
        // Only the verification was sent; no sign-in follows a wrong code.
        QCOMPARE(requestsTo(signInPath()).size(), 1);

        QQuickItem *field = onScreen(QStringLiteral("Code"));
        field->setProperty("text", QString());
        enterCode(text(demo::kEmailCode));
        QTRY_VERIFY(!verifyDialog());
        QTRY_VERIFY(onPage(QStringLiteral("Logged in as: ") + text(demo::kEmailDisplayName)));
        QVERIFY(VrcUser::instance()->signedIn());
        const auto verified = requestsTo(QStringLiteral("/api/1/auth/twofactorauth/emailotp/verify"));
        QCOMPARE(verified.size(), 2);
        QCOMPARE(verified.last().body,
            QByteArray("code=") + QByteArray(demo::kEmailCode.data(), qsizetype(demo::kEmailCode.size())));
    }

    // Whatever the sign-in after a correct code reports, the dialog gives
    // way to the permission notice, and the user stays signed out.
    void correctCodeWithoutPermission_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        const Json user{{"id", demo::kEmailId}, {"username", demo::kEmailUsername},
            {"displayName", demo::kEmailDisplayName}, {"tags", Json::array({"system_trust_basic"})}};
        QTest::newRow("no permission tag") << 200 << QByteArray::fromStdString(user.dump());
        QTest::newRow("sign-in failed") << 500 << QByteArray();
    }
    void correctCodeWithoutPermission()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/api/1/auth/user"}, {"status", status},
            {"body", body.toStdString()}, {"content_type", "application/json"}, {"times", 2}}));
        enterCode(text(demo::kEmailCode));

        QTRY_VERIFY(onScreen(QStringLiteral("Insufficient upload permissions")));
        QVERIFY(showsText(window(), QStringLiteral("You require a higher rank in order to upload avatars")));
        QTRY_VERIFY(!verifyDialog());
        QVERIFY(!VrcUser::instance()->signedIn());
        QVERIFY(onPage(QStringLiteral("Username or email")));

        QTRY_VERIFY(onScreen(QStringLiteral("Close")));
        click(onScreen(QStringLiteral("Close")));
        QTRY_VERIFY(!onScreen(QStringLiteral("Insufficient upload permissions")));
        QTRY_VERIFY(!m_app->view().contentItem()->findChild<QObject *>(QStringLiteral("verifyDialog")));
    }

    // "Resend code" signs in afresh with the first attempt's credentials and
    // without the cookie; the dialog stays.
    void resendCodeSignsInAgainWithoutTheCookie()
    {
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        const QString first = m_app->store().values.value(VrcUser::cookieKey);
        QVERIFY(!first.isEmpty());
        click(onScreen(QStringLiteral("Resend code")));
        QTRY_COMPARE(requestsTo(signInPath()).size(), 2);
        const SandboxRequest again = requestsTo(signInPath()).last();
        QVERIFY(again.header("Authorization").startsWith("Basic "));
        QVERIFY(!again.hasHeader("Cookie"));
        // The new sign-in hands out a new cookie, which replaces the first.
        QTRY_VERIFY(m_app->store().values.contains(VrcUser::cookieKey)
            && m_app->store().values.value(VrcUser::cookieKey) != first);
        QVERIFY(verifyDialog());
    }

    // "Resend code" without a connection says so in the dialog, which stays
    // open for the code the user already has; the next attempt clears it.
    void resendCodeOfflineShowsTheError_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection dropped")
            << QByteArray(R"({"target":"/api/1/auth/user","drop":true,"times":3})")
            << QStringLiteral("Could not reach VRChat. Check your connection and try again.");
        QTest::newRow("unreadable answer")
            << QByteArray(R"({"target":"/api/1/auth/user","status":200,"body":"<html>","times":3})")
            << QStringLiteral("The server sent an answer that cannot be read.");
        QTest::newRow("refused") << QByteArray(R"({"target":"/api/1/auth/user","status":500,"body":"{}"})")
                                 << QStringLiteral("Something went wrong");
    }
    void resendCodeOfflineShowsTheError()
    {
        QFETCH(QByteArray, fault);
        QFETCH(QString, message);
        openVerification(demo::kEmailUsername, demo::kEmailPassword);
        QVERIFY(m_sandbox.addFault(Json::parse(fault.toStdString())));
        QVERIFY(!showsText(window(), message));

        click(onScreen(QStringLiteral("Resend code")));
        QTRY_VERIFY(showsText(window(), message));
        QVERIFY(verifyDialog());

        // A new attempt starts without the old message.
        QVERIFY(m_sandbox.clearFaults());
        const qsizetype before = requestsTo(signInPath()).size();
        click(onScreen(QStringLiteral("Resend code")));
        QVERIFY(!showsText(window(), message));
        QTRY_VERIFY(requestsTo(signInPath()).size() > before);
        QTest::qWait(100);
        QVERIFY(!showsText(window(), message));
    }

    // A page left while its sign-in runs leaves no dialog behind: the
    // dialog belongs to the page.
    void leftPageOpensNoDialog()
    {
        openSignInPage();
        type(onPage(QStringLiteral("Username or email")), text(demo::kEmailUsername));
        type(onPage(QStringLiteral("Password")), text(demo::kEmailPassword));
        pressEnterNow();
        // Pressed through its accessible action: no events are processed on the way.
        QAccessibleInterface *back = QAccessible::queryAccessibleInterface(onPage(QStringLiteral("Back")));
        QVERIFY(back && back->actionInterface());
        back->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(QQmlProperty::read(stack(), QStringLiteral("depth")).toInt(), 1);
        QTRY_COMPARE(requestsTo(signInPath()).size(), 1);
        QTest::qWait(300);
        QVERIFY(!m_app->view().contentItem()->findChild<QObject *>(QStringLiteral("verifyDialog")));
        QVERIFY(!VrcUser::instance()->signedIn());
    }

    // A tap outside dismisses the dialog and leaves the form as it was.
    void tapOutsideDismisses()
    {
        openVerification(demo::kTotpUsername, demo::kTotpPassword);
        QTest::mouseClick(&m_app->view(), Qt::LeftButton, {}, QPoint(5, m_app->view().height() - 5));
        QTRY_VERIFY(!verifyDialog());
        QVERIFY(onPage(QStringLiteral("Username or email")));
        QVERIFY(!VrcUser::instance()->signedIn());
        QVERIFY(requestsTo(QStringLiteral("/api/1/auth/twofactorauth/totp/verify")).isEmpty());
    }

    // When the sign-in request cannot be made at all, one line says so and
    // the form is usable again; the line goes at the next submit.
    void refusedConnectionSaysSo()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        useVrchatAt(QUrl(QStringLiteral("http://127.0.0.1:%1/api/1").arg(port)));

        openSignInPage();
        signIn(text(demo::kPlainUsername), text(demo::kPlainPassword));
        QTRY_VERIFY(onPage(unreachable));
        QVERIFY(onPage(QStringLiteral("Login"))->isEnabled());
        QCOMPARE(description(onPage(QStringLiteral("Username or email"))), QString());
        QCOMPARE(description(onPage(QStringLiteral("Password"))), passwordDescription(QString()));

        useVrchatAt(m_sandbox.vrchatUrl());
        click(onPage(QStringLiteral("Password")));
        pressEnterNow();
        QVERIFY(!onPage(unreachable));
        QTRY_VERIFY(onPage(QStringLiteral("Logged in as: ") + text(demo::kPlainDisplayName)));
    }
};

QTEST_MAIN(TestSigninPages)
#include "tst_signin_pages.moc"
