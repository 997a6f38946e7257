#include "app_info.h"
#include "await_result.h"
#include "keychain_secure_store.h"
#include "memory_secure_store.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "secure_store.h"
#include "session_restore.h"
#include "vrc_code.h"
#include "vrc_user.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

QString headerValue(const HeaderSet &headers, const QString &name)
{
    for (const auto &[key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}
} // namespace

// The VRChat session against the stand-in VRChat API and service, with the
// cookie kept in the real secure store.
class TestSigninVrchatSession : public SandboxTest {
    Q_OBJECT

    VrcUser *m_user = VrcUser::instance();

    SecureStore &store() { return SecureStore::instance(); }
    std::optional<QString> storedCookie() { return awaitResult(store().read(VrcUser::cookieKey)); }

    QList<SandboxRequest> vrchatRequests() { return m_sandbox.requestsUnder(u"/api/1/"); }

    VrcUser::LoginResult login(std::string_view username, std::string_view password)
    {
        return awaitResult(m_user->login(text(username), text(password)));
    }

    // What a new start does: the stored cookie, then a sign-in with it alone.
    void restoreAtStart()
    {
        SessionRestore steps = SessionRestore::standard();
        steps.fetchCodes = []() -> QCoro::Task<> { co_return; };
        steps.restoreVrchat();
        QTRY_VERIFY(m_user->loaded());
    }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        m_user->resetForTest();
        awaitResult(store().remove(VrcUser::cookieKey));
    }

    void cleanupTestCase() { awaitResult(store().remove(VrcUser::cookieKey)); }

    void withoutCredentialsOrCookieSendsOnlyTheUserAgent()
    {
        const auto result = awaitResult(m_user->login());
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Username and/or Password incorrect")));
        QVERIFY(!result.factorKind);
        const auto sent = vrchatRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].target, QByteArray("/api/1/auth/user"));
        QCOMPARE(sent[0].header("User-Agent"), AppInfo::userAgent().toUtf8());
        QVERIFY(!sent[0].hasHeader("Authorization"));
        QVERIFY(!sent[0].hasHeader("Cookie"));
        QVERIFY(!m_user->signedIn());
    }

    void failedStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("401") << 401 << "Username and/or Password incorrect";
        QTest::newRow("500") << 500 << "Something went wrong";
        QTest::newRow("201") << 201 << "Something went wrong";
    }
    void failedStatuses()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/auth/user"}, {"status", status}, {"body", "{}"}}));
        const auto result = login(demo::kPlainUsername, demo::kPlainPassword);
        QCOMPARE(result.error, std::optional<QString>(message));
        // The credentials stay for a later attempt; nothing is stored.
        QVERIFY(headerValue(m_user->headers(), "Authorization").startsWith("Basic "));
        QVERIFY(!storedCookie());
    }

    void credentialsWithoutSecondFactor()
    {
        QSignalSpy changed(m_user, &VrcUser::changed);
        const auto result = login(demo::kPlainUsername, demo::kPlainPassword);
        QVERIFY(!result.error && !result.factorKind);
        QVERIFY(m_user->signedIn());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_user->displayName(), text(demo::kPlainDisplayName));
        QCOMPARE(m_user->userId(), text(demo::kPlainId));
        QVERIFY(!m_user->session().isEmpty());

        const QString cookie = headerValue(m_user->headers(), "Cookie");
        QVERIFY(cookie.startsWith("auth=authcookie_"));
        QCOMPARE(storedCookie(), std::optional<QString>(cookie));

        // The registration with the service, members in order.
        const auto all = m_sandbox.requests();
        const auto session = std::find_if(all.begin(), all.end(), [](const auto &r) { return r.target == "/session"; });
        QVERIFY(session != all.end());
        QCOMPARE(session->body,
            QByteArray("{\"id\":\"") + QByteArray(demo::kPlainId.data(), qsizetype(demo::kPlainId.size()))
                + "\",\"username\":\"demo\",\"displayName\":\"Demo Uploader\"}");
        QCOMPARE(session->header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(!session->hasHeader("User-Agent") || session->header("User-Agent") != AppInfo::userAgent().toUtf8());

        // Credentials and cookie go with every later request until logout.
        QVERIFY(m_sandbox.clearRequests());
        awaitResult(m_user->login());
        const auto later = vrchatRequests();
        QCOMPARE(later.size(), 1);
        QVERIFY(later[0].hasHeader("Authorization"));
        QVERIFY(later[0].hasHeader("Cookie"));

        awaitResult(m_user->logout());
        QVERIFY(!m_user->signedIn());
        QCOMPARE(m_user->headers(), (HeaderSet{{"User-Agent", AppInfo::userAgent()}}));
        QVERIFY(m_user->session().isEmpty() && m_user->displayName().isEmpty());
        // A restart finds no cookie.
        QVERIFY(!storedCookie());
        m_user->resetForTest();
        QVERIFY(!awaitResult(m_user->load()));
    }

    void basicCredentialsAreUtf8()
    {
        login(demo::kNoAccessUsername, demo::kNoAccessPassword);
        const QByteArray expected = "Basic " + QByteArray("visitor:visit\xC3\xB6r:pass").toBase64();
        QCOMPARE(vrchatRequests().first().header("Authorization"), expected);
    }

    void accountWithoutPermissionIsRefused()
    {
        const auto result = login(demo::kNoAccessUsername, demo::kNoAccessPassword);
        QCOMPARE(result.error,
            std::optional<QString>(QStringLiteral("You do not meet the required permissions to upload avatars")));
        QVERIFY(!m_user->signedIn());
        QVERIFY(headerValue(m_user->headers(), "Cookie").isEmpty());
        QTRY_VERIFY(!storedCookie());
        // Nothing of the refused sign-in stays: no identity, no token, no
        // credentials for the next request.
        QVERIFY(m_user->displayName().isEmpty());
        QVERIFY(m_user->userId().isEmpty());
        QVERIFY(m_user->session().isEmpty());
        QVERIFY(headerValue(m_user->headers(), "Authorization").isEmpty());

        // And nothing is redeemed in its name.
        QVERIFY(m_sandbox.clearRequests());
        QVERIFY(!awaitResult(VrcCode::redeem(text(demo::kPcFreeCode))));
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    void emailSecondFactor()
    {
        const auto result = login(demo::kEmailUsername, demo::kEmailPassword);
        QCOMPARE(result.factorKind, std::optional<QString>(QStringLiteral("emailOtp")));
        QVERIFY(!result.error);
        QVERIFY(!headerValue(m_user->headers(), "Authorization").isEmpty());

        // A wrong code still takes the credentials out of the header set.
        QVERIFY(!awaitResult(m_user->verify(*result.factorKind, QStringLiteral("000000"))));
        QVERIFY(headerValue(m_user->headers(), "Authorization").isEmpty());
        const auto verify = vrchatRequests().last();
        QCOMPARE(verify.target, QByteArray("/api/1/auth/twofactorauth/emailotp/verify"));
        QVERIFY(!verify.hasHeader("Authorization"));
        QCOMPARE(verify.body, QByteArray("code=000000"));

        QVERIFY(awaitResult(m_user->verify(*result.factorKind, text(demo::kEmailCode))));
        const auto signedIn = awaitResult(m_user->login());
        QVERIFY(!signedIn.error && !signedIn.factorKind);
        QVERIFY(m_user->signedIn());
        QCOMPARE(m_user->displayName(), text(demo::kEmailDisplayName));
    }

    void authenticatorSecondFactor()
    {
        const auto result = login(demo::kTotpUsername, demo::kTotpPassword);
        QCOMPARE(result.factorKind, std::optional<QString>(QStringLiteral("totp")));
        QVERIFY(awaitResult(m_user->verify(*result.factorKind, text(demo::kTotpCode))));
        QCOMPARE(vrchatRequests().last().target, QByteArray("/api/1/auth/twofactorauth/totp/verify"));
        QVERIFY(!awaitResult(m_user->login()).error);
        QVERIFY(m_user->signedIn());
    }

    void twoSetCookieFieldsAreStoredJoined()
    {
        // The service registers only an account signed in at VRChat.
        QVERIFY(!login(demo::kPlainUsername, demo::kPlainPassword).error);
        awaitResult(m_user->logout());
        const Json user{{"id", std::string(demo::kPlainId)}, {"username", "demo"}, {"displayName", "Demo Uploader"},
            {"tags", Json::array({"system_avatar_access"})}};
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/auth/user"}, {"status", 200}, {"body", user.dump()},
            {"content_type", "application/json"},
            {"headers",
                Json::array({Json::array({"Set-Cookie", "auth=authcookie_a; Path=/; HttpOnly"}),
                    Json::array({"Set-Cookie", "twoFactorAuth=tfa_b; Path=/; HttpOnly"})})}}));
        login(demo::kPlainUsername, demo::kPlainPassword);
        const QString joined
            = QStringLiteral("auth=authcookie_a; Path=/; HttpOnly,twoFactorAuth=tfa_b; Path=/; HttpOnly");
        QCOMPARE(storedCookie(), std::optional<QString>(joined));
        QVERIFY(m_sandbox.clearRequests());
        awaitResult(m_user->login());
        QCOMPARE(vrchatRequests().first().header("Cookie"), joined.toUtf8());
    }

    // VRChat took the sign-in but the service did not register it (down for
    // a moment, or its proxy answering for it): the user is told and this run
    // stays signed out, but VRChat's cookie stays, so the next start signs in
    // without the password and second factor.
    void failedRegistrationKeepsTheCookieForTheNextStart_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("502 from a proxy") << 502;
        QTest::newRow("503 during an outage") << 503;
        QTest::newRow("201") << 201;
    }
    void failedRegistrationKeepsTheCookieForTheNextStart()
    {
        QFETCH(int, status);
        QVERIFY(m_sandbox.addFault({{"target", "/session"}, {"status", status}, {"body", "{}"}, {"times", 1}}));
        QSignalSpy changed(m_user, &VrcUser::changed);
        const auto result = login(demo::kPlainUsername, demo::kPlainPassword);
        QCOMPARE(result.error, std::optional<QString>(QStringLiteral("Something went wrong")));
        QVERIFY(result.unregistered);
        QVERIFY(!result.factorKind);
        QVERIFY(!m_user->signedIn());
        QCOMPARE(changed.count(), 0);
        QVERIFY(headerValue(m_user->headers(), "Authorization").isEmpty());
        QVERIFY(m_user->userId().isEmpty());
        QVERIFY(m_user->displayName().isEmpty());
        QVERIFY(m_user->session().isEmpty());
        const QString cookie = headerValue(m_user->headers(), "Cookie");
        QVERIFY(cookie.startsWith("auth=authcookie_"));
        QCOMPARE(storedCookie(), std::optional<QString>(cookie));

        // The next start, with the service back: restored from the cookie.
        m_user->resetForTest();
        restoreAtStart();
        QVERIFY(m_user->signedIn());
        QCOMPARE(m_user->displayName(), text(demo::kPlainDisplayName));
        QCOMPARE(vrchatRequests().last().header("Cookie"), cookie.toUtf8());
    }

    // The same outage met by the restore at start: signed out for this run,
    // the cookie kept, and a later start signed in again.
    void outageAtStartKeepsTheStoredCookie()
    {
        login(demo::kPlainUsername, demo::kPlainPassword);
        QVERIFY(m_user->signedIn());
        const std::optional<QString> cookie = storedCookie();
        QVERIFY(cookie);

        m_user->resetForTest();
        QVERIFY(m_sandbox.addFault({{"target", "/session"}, {"status", 503}, {"body", "{}"}, {"times", 1}}));
        restoreAtStart();
        QVERIFY(!m_user->signedIn());
        QCOMPARE(storedCookie(), cookie);

        m_user->resetForTest();
        restoreAtStart();
        QVERIFY(m_user->signedIn());
        QCOMPARE(storedCookie(), cookie);
    }

    void transportFailureAndMalformedAnswerRaise()
    {
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/auth/user"}, {"drop", true}}));
        QVERIFY_THROWS_EXCEPTION(TransportError, login(demo::kPlainUsername, demo::kPlainPassword));
        QVERIFY(m_sandbox.addFault({{"target", "/api/1/auth/user"}, {"status", 200}, {"body", "{\"id\":1}"},
            {"content_type", "application/json"}}));
        QVERIFY_THROWS_EXCEPTION(KindError, awaitResult(m_user->login()));
        QVERIFY(!m_user->signedIn());
    }

    // "Resend code": the cookie is gone before the new sign-in leaves, and
    // that request carries the credentials but no cookie.
    void resendCodeSendsNoCookie()
    {
        const auto first = login(demo::kEmailUsername, demo::kEmailPassword);
        QVERIFY(first.factorKind);
        QVERIFY(!headerValue(m_user->headers(), "Cookie").isEmpty());
        QVERIFY(m_sandbox.clearRequests());

        m_user->resendCode();
        QVERIFY(headerValue(m_user->headers(), "Cookie").isEmpty());
        QTRY_COMPARE(vrchatRequests().size(), 1);
        const auto resent = vrchatRequests().first();
        QVERIFY(!resent.hasHeader("Cookie"));
        QVERIFY(resent.hasHeader("Authorization"));
        // The new cookie of that sign-in is written once its answer arrives.
        QTRY_VERIFY(!headerValue(m_user->headers(), "Cookie").isEmpty());
        QTRY_COMPARE(storedCookie(), std::optional<QString>(headerValue(m_user->headers(), "Cookie")));
    }

    // "Resend code" after a wrong code: the verification took the
    // credentials out of the header set, and the resend puts them back, so
    // VRChat sees the same sign-in again (and no cookie).
    void resendAfterAWrongCodeCarriesTheCredentials()
    {
        const auto first = login(demo::kEmailUsername, demo::kEmailPassword);
        QVERIFY(first.factorKind);
        const QByteArray credentials = vrchatRequests().first().header("Authorization");
        QVERIFY(!awaitResult(m_user->verify(*first.factorKind, QStringLiteral("000000"))));
        QVERIFY(headerValue(m_user->headers(), "Authorization").isEmpty());
        QVERIFY(m_sandbox.clearRequests());

        const auto again = awaitResult(m_user->resendCode());
        QCOMPARE(again.factorKind, first.factorKind);
        QVERIFY(!again.error);
        const auto resent = vrchatRequests();
        QCOMPARE(resent.size(), 1);
        QCOMPARE(resent.first().header("Authorization"), credentials);
        QVERIFY(!resent.first().hasHeader("Cookie"));

        // The new code completes the sign-in, which then keeps no credentials
        // for another resend.
        QVERIFY(awaitResult(m_user->verify(*again.factorKind, text(demo::kEmailCode))));
        QVERIFY(!awaitResult(m_user->login()).error);
        QVERIFY(m_user->signedIn());
        awaitResult(m_user->clearCookies());
        QVERIFY(m_sandbox.clearRequests());
        awaitResult(m_user->resendCode());
        QVERIFY(!vrchatRequests().first().hasHeader("Authorization"));
    }

    // A store that fails: signing out still signs out (and says why the
    // cookie may remain); a sign-in whose cookie cannot be kept fails.
    void storeFailuresAreRaisedAndLogoutStillSignsOut()
    {
        QVERIFY(login(demo::kPlainUsername, demo::kPlainPassword).error == std::nullopt);
        QVERIFY(m_user->signedIn());
        auto failing = std::make_unique<MemorySecureStore>();
        failing->failWith = StoreError::Kind::AccessDenied;
        SecureStore::setInstance(std::move(failing));
        const auto restore = qScopeGuard([] { SecureStore::setInstance(std::make_unique<KeychainSecureStore>()); });

        QSignalSpy changed(m_user, &VrcUser::changed);
        QVERIFY_THROWS_EXCEPTION(StoreError, awaitResult(m_user->logout()));
        QVERIFY(!m_user->signedIn());
        QCOMPARE(changed.count(), 1);
        QVERIFY(headerValue(m_user->headers(), "Cookie").isEmpty());
        QVERIFY(headerValue(m_user->headers(), "Authorization").isEmpty());
        QVERIFY(m_user->displayName().isEmpty());

        QVERIFY_THROWS_EXCEPTION(StoreError, login(demo::kPlainUsername, demo::kPlainPassword));
        QVERIFY(!m_user->signedIn());
    }

    // A stored cookie that VRChat no longer accepts: the restore still
    // reaches "loaded", signed out, and the cookie stays for the next start.
    void rejectedStoredCookieStillLoads()
    {
        awaitResult(store().write(VrcUser::cookieKey, QStringLiteral("auth=authcookie_expired")));
        bool codesFetched = false;
        SessionRestore steps = SessionRestore::standard();
        steps.fetchCodes = [&]() -> QCoro::Task<> {
            codesFetched = true;
            co_return;
        };
        steps.restoreVrchat();
        QTRY_VERIFY(m_user->loaded());
        QVERIFY(codesFetched);
        QVERIFY(!m_user->signedIn());
        QCOMPARE(vrchatRequests().first().header("Cookie"), QByteArray("auth=authcookie_expired"));
        QCOMPARE(storedCookie(), std::optional<QString>(QStringLiteral("auth=authcookie_expired")));
    }
};

QTEST_GUILESS_MAIN(TestSigninVrchatSession)
#include "tst_signin_vrchat_session.moc"
