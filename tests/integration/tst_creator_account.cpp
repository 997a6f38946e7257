#include "await_result.h"
#include "debug_log.h"
#include "error_surface.h"
#include "keychain_secure_store.h"
#include "memory_secure_store.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "secure_store.h"
#include "session_restore.h"
#include "user.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// An account record as the service writes it, to be bent by a test.
Json record(const char *session = "cs_from_fault")
{
    Json r{{"username", "fault-creator"}, {"email", "fault@vovaredu.example"}, {"account-type", 1},
        {"created", "2024-05-01 08:00:00"}, {"gumroad", "gum_fault"}, {"shopify", "shop_fault"}};
    if (session)
        r["session"] = session;
    r["api-key"] = "vk_fault";
    return r;
}
} // namespace

// The creator account against the stand-in service, with its token kept in
// the real secure store.
class TestCreatorAccount : public SandboxTest {
    Q_OBJECT

    User *m_user = User::instance();

    SecureStore &store() { return SecureStore::instance(); }
    std::optional<QString> storedSession() { return awaitResult(store().read(User::sessionKey)); }

    QList<SandboxRequest> requestsTo(QStringView path)
    {
        QList<SandboxRequest> found;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            if (request.path == path)
                found << request;
        }
        return found;
    }

    int login(std::string_view username, std::string_view password)
    {
        return awaitResult(m_user->login(text(username), text(password)));
    }

    // Signed in as the demo creator, with the token written to the store.
    void signInAsDemo()
    {
        QCOMPARE(login(demo::kCreatorUsername, demo::kCreatorPassword), 200);
        QVERIFY(m_user->signedIn());
        QTRY_COMPARE(storedSession(), std::optional<QString>(m_user->session()));
        QVERIFY(m_sandbox.clearRequests());
    }

    void installFault(const Json &fault) { QVERIFY(m_sandbox.addFault(fault)); }

    // The account answer of a request to `target` replaced by `body`.
    void answerWith(const char *method, const char *target, const std::string &body)
    {
        installFault({{"method", method}, {"target", target}, {"status", 200}, {"body", body},
            {"content_type", "application/json"}});
    }

    void compareAccount(std::string_view username, std::string_view apiKey)
    {
        QCOMPARE(m_user->username(), text(username));
        QCOMPARE(m_user->apiKey(), text(apiKey));
    }

private slots:
    void initTestCase() { startSandbox(); }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        m_user->resetForTest();
        ErrorSurface::instance()->clear();
        awaitResult(store().remove(User::sessionKey));
    }

    void cleanupTestCase()
    {
        setDebugLogObserver({});
        awaitResult(store().remove(User::sessionKey));
    }

    // No stored token: nothing is asked of the service and nobody is told.
    void noStoredSessionLoadsNothing()
    {
        QSignalSpy changed(m_user, &User::changed);
        QVERIFY(!awaitResult(m_user->load()));
        awaitResult(SessionRestore::standard().restoreCreator());
        QVERIFY(m_sandbox.requests().isEmpty());
        QVERIFY(!m_user->signedIn());
        QVERIFY(m_user->session().isEmpty());
        QCOMPARE(changed.count(), 0);
    }

    // A token the service still takes signs in at start without a page; the
    // account address carries it in its query and in the header.
    void storedSessionSignsIn()
    {
        signInAsDemo();
        const QString token = m_user->session();
        m_user->resetForTest();
        QSignalSpy changed(m_user, &User::changed);
        QSignalSpy handOff(m_user, &User::handOffServerWanted);

        awaitResult(SessionRestore::standard().restoreCreator());
        QVERIFY(m_user->signedIn());
        QCOMPARE(m_user->session(), token);
        compareAccount(demo::kCreatorUsername, demo::kCreatorApiKey);
        QCOMPARE(m_user->email(), QStringLiteral("creator@vovaredu.example"));
        QCOMPARE(m_user->created(), QStringLiteral("2024-02-11 09:30:00"));
        QCOMPARE(m_user->gumroad(), QStringLiteral("gum_demo_creator"));
        QCOMPARE(m_user->shopify(), QString());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(handOff.count(), 1);

        const auto sent = requestsTo(u"/account");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].target, "/account?session=" + token.toUtf8());
        QCOMPARE(sent[0].header("x-api-session"), token.toUtf8());
    }

    // A token the service rejects: still signed out, nobody told, and the
    // token kept in memory and in the store for the next start.
    void rejectedStoredSessionIsKept()
    {
        const QString stale = QStringLiteral("cs_no_longer_valid");
        awaitResult(store().write(User::sessionKey, stale));
        QSignalSpy changed(m_user, &User::changed);

        awaitResult(SessionRestore::standard().restoreCreator());
        QCOMPARE(requestsTo(u"/account").size(), 1);
        QVERIFY(!m_user->signedIn());
        QCOMPARE(m_user->session(), stale);
        QCOMPARE(storedSession(), std::optional<QString>(stale));
        QCOMPARE(changed.count(), 0);
        QVERIFY(!awaitResult(m_user->get()));
        QVERIFY(m_user->username().isEmpty());
    }

    // Each attempt gives its status and tells watchers; only a 200 changes
    // the account and the stored token.
    void loginStatuses_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("status");
        QTest::newRow("200") << text(demo::kOtherCreatorUsername) << text(demo::kOtherCreatorPassword) << 0 << 200;
        QTest::newRow("401") << text(demo::kOtherCreatorUsername) << "not-the-password" << 0 << 401;
        QTest::newRow("500") << text(demo::kOtherCreatorUsername) << text(demo::kOtherCreatorPassword) << 500 << 500;
        QTest::newRow("201") << text(demo::kOtherCreatorUsername) << text(demo::kOtherCreatorPassword) << 201 << 201;
    }
    void loginStatuses()
    {
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(int, fault);
        QFETCH(int, status);
        signInAsDemo();
        const QString before = m_user->session();
        if (fault)
            installFault({{"target", "/login"}, {"status", fault}, {"body", record().dump()},
                {"content_type", "application/json"}});
        QSignalSpy changed(m_user, &User::changed);
        QSignalSpy handOff(m_user, &User::handOffServerWanted);

        QCOMPARE(awaitResult(m_user->login(username, password)), status);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(handOff.count(), 1);
        QVERIFY(m_user->signedIn());

        const auto sent = requestsTo(u"/login");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(!sent[0].hasHeader("x-api-session"));
        QCOMPARE(sent[0].body,
            QByteArray("{\"username\":\"") + username.toUtf8() + "\",\"password\":\"" + password.toUtf8() + "\"}");

        if (status == 200) {
            compareAccount(demo::kOtherCreatorUsername, demo::kOtherCreatorApiKey);
            QCOMPARE(m_user->shopify(), QStringLiteral("other-shop.myshopify.example"));
            QVERIFY(m_user->session().startsWith(QStringLiteral("cs_")));
            QVERIFY(m_user->session() != before);
            QTRY_COMPARE(storedSession(), std::optional<QString>(m_user->session()));
        } else {
            compareAccount(demo::kCreatorUsername, demo::kCreatorApiKey);
            QCOMPARE(m_user->session(), before);
            QTest::qWait(50);
            QCOMPARE(storedSession(), std::optional<QString>(before));
        }
    }

    // A failed first attempt leaves the creator signed out.
    void refusedLoginStaysSignedOut()
    {
        QSignalSpy changed(m_user, &User::changed);
        QCOMPARE(login(demo::kCreatorUsername, "wrong"), 401);
        QVERIFY(!m_user->signedIn());
        QVERIFY(m_user->session().isEmpty());
        QCOMPARE(changed.count(), 1);
        QTest::qWait(50);
        QVERIFY(!storedSession());
    }

    // A login answer without a usable token keeps the token held before and
    // writes it back to the store.
    void loginWithoutUsableSession_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("missing") << QByteArray::fromStdString(record(nullptr).dump());
        QTest::newRow("empty") << QByteArray::fromStdString(record("").dump());
        Json null = record(nullptr);
        null["session"] = nullptr;
        QTest::newRow("null") << QByteArray::fromStdString(null.dump());
    }
    void loginWithoutUsableSession()
    {
        QFETCH(QByteArray, answer);
        signInAsDemo();
        const QString held = m_user->session();
        awaitResult(store().remove(User::sessionKey));
        answerWith("POST", "/login", answer.toStdString());

        QCOMPARE(login(demo::kCreatorUsername, demo::kCreatorPassword), 200);
        QCOMPARE(m_user->session(), held);
        QCOMPARE(m_user->username(), QStringLiteral("fault-creator"));
        QCOMPARE(m_user->apiKey(), QStringLiteral("vk_fault"));
        QTRY_COMPARE(storedSession(), std::optional<QString>(held));
    }

    // Only the texts that are not empty are sent, in order; an empty one is
    // left to the service, which keeps its value.
    void updateSendsOnlyWhatIsGiven_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shopifyAfter");
        QTest::newRow("all empty") << QStringList{"", "", "", ""} << QByteArray("{}") << "other-shop.myshopify.example";
        QTest::newRow("shopify emptied") << QStringList{"other-creator", "new@vovaredu.example", "gum_new",
            ""} << QByteArray(R"({"username":"other-creator","email":"new@vovaredu.example","gumroad":"gum_new"})")
                                         << "other-shop.myshopify.example";
        QTest::newRow("only shopify") << QStringList{"", "", "", "shop_ä"}
                                      << QByteArray("{\"shopify\":\"shop_\xC3\xA4\"}") << QString::fromUtf8("shop_ä");
    }
    void updateSendsOnlyWhatIsGiven()
    {
        QFETCH(QStringList, values);
        QFETCH(QByteArray, body);
        QFETCH(QString, shopifyAfter);
        QCOMPARE(login(demo::kOtherCreatorUsername, demo::kOtherCreatorPassword), 200);
        const QString token = m_user->session();
        QVERIFY(m_sandbox.clearRequests());
        QSignalSpy changed(m_user, &User::changed);

        QVERIFY(awaitResult(m_user->update(values[0], values[1], values[2], values[3])));
        const auto sent = requestsTo(u"/account");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("POST"));
        QCOMPARE(sent[0].body, body);
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(sent[0].header("x-api-session"), token.toUtf8());
        // The answer's record is taken, silently.
        QCOMPARE(m_user->shopify(), shopifyAfter);
        QCOMPARE(m_user->session(), token);
        QCOMPARE(changed.count(), 0);

        const Json state = m_sandbox.state();
        const auto &creators = state.at("service").at("creators");
        const auto other = std::find_if(creators.begin(), creators.end(),
            [](const Json &c) { return c["username"] == demo::kOtherCreatorUsername; });
        QVERIFY(other != creators.end());
        QCOMPARE(QString::fromStdString((*other)["shopify"].get<std::string>()), shopifyAfter);
    }

    void refusedUpdateChangesNothing()
    {
        signInAsDemo();
        installFault({{"method", "POST"}, {"target", "/account"}, {"status", 409}, {"body", record().dump()},
            {"content_type", "application/json"}});
        QVERIFY(!awaitResult(m_user->update("x", "y", "z", "w")));
        compareAccount(demo::kCreatorUsername, demo::kCreatorApiKey);
        QCOMPARE(m_user->email(), QStringLiteral("creator@vovaredu.example"));
        QVERIFY(m_user->signedIn());
    }

    // Logout signs out here, ends the old token at the service and forgets
    // it; the API key leaves memory with it, and the account's other fields
    // stay until the next sign-in.
    void logoutKeepsTheFields_data()
    {
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("result");
        QTest::newRow("accepted") << 0 << true;
        QTest::newRow("refused") << 500 << false;
    }
    void logoutKeepsTheFields()
    {
        QFETCH(int, fault);
        QFETCH(bool, result);
        signInAsDemo();
        const QString token = m_user->session();
        if (fault)
            installFault({{"target", "/logout"}, {"status", fault}});
        QSignalSpy changed(m_user, &User::changed);

        QCOMPARE(awaitResult(m_user->logout()), result);
        QVERIFY(!m_user->signedIn());
        QVERIFY(m_user->session().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(m_user->username(), text(demo::kCreatorUsername));
        QVERIFY2(m_user->apiKey().isEmpty(), "the API key outlived the sign-out");
        QVERIFY(m_user->signedOut());
        QCOMPARE(m_user->email(), QStringLiteral("creator@vovaredu.example"));
        QCOMPARE(m_user->created(), QStringLiteral("2024-02-11 09:30:00"));
        QVERIFY(!storedSession());

        const auto sent = requestsTo(u"/logout");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].method, QByteArray("GET"));
        QCOMPARE(sent[0].header("x-api-session"), token.toUtf8());
        // The next sign-in brings the key back.
        signInAsDemo();
        compareAccount(demo::kCreatorUsername, demo::kCreatorApiKey);
        QVERIFY(!m_user->signedOut());
        awaitResult(m_user->logout());
        // A later start finds nothing to restore.
        m_user->resetForTest();
        QVERIFY(!awaitResult(m_user->load()));
    }

    // A store that cannot delete the token, or a service out of reach: the
    // creator is signed out here all the same and the failure is raised.
    void logoutFailuresStillSignOut_data()
    {
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("store fails") << true << false;
        QTest::newRow("service unreachable") << false << true;
        QTest::newRow("both") << true << true;
    }
    void logoutFailuresStillSignOut()
    {
        QFETCH(bool, storeFails);
        QFETCH(bool, dropped);
        signInAsDemo();
        if (dropped)
            installFault({{"target", "/logout"}, {"drop", true}});
        auto failing = std::make_unique<MemorySecureStore>();
        failing->values.insert(User::sessionKey, m_user->session());
        MemorySecureStore *memory = failing.get();
        if (storeFails)
            failing->failWith = StoreError::Kind::AccessDenied;
        SecureStore::setInstance(std::move(failing));
        const auto restore = qScopeGuard([] { SecureStore::setInstance(std::make_unique<KeychainSecureStore>()); });
        QSignalSpy changed(m_user, &User::changed);

        if (storeFails)
            QVERIFY_THROWS_EXCEPTION(StoreError, awaitResult(m_user->logout()));
        else
            QVERIFY_THROWS_EXCEPTION(TransportError, awaitResult(m_user->logout()));
        QVERIFY(!m_user->signedIn());
        QVERIFY(m_user->session().isEmpty());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(requestsTo(u"/logout").size(), 1);
        // The store was asked even when the service could not be reached.
        QCOMPARE(memory->values.contains(User::sessionKey), storeFails);
    }

    // An answer that is not a well-formed account record ends the operation
    // with our error and changes nothing.
    void malformedRecordsRaise_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("error");
        const auto without = [](const char *key) {
            Json r = record();
            r.erase(key);
            return QByteArray::fromStdString(r.dump());
        };
        const auto with = [](const char *key, const Json &value) {
            Json r = record();
            r[key] = value;
            return QByteArray::fromStdString(r.dump());
        };
        QTest::newRow("username missing") << without("username") << "kind";
        QTest::newRow("email null") << with("email", nullptr) << "kind";
        QTest::newRow("account-type missing") << without("account-type") << "kind";
        QTest::newRow("account-type text") << with("account-type", "1") << "kind";
        // 1.0 is a number but not an integer literal.
        QTest::newRow("account-type fraction")
            << QByteArray(R"({"username":"u","email":"e","account-type":1.0,)"
                          R"("created":"c","gumroad":"","shopify":"","api-key":"k"})")
            << "kind";
        QTest::newRow("created number") << with("created", 20240501) << "kind";
        QTest::newRow("gumroad null") << with("gumroad", nullptr) << "kind";
        QTest::newRow("shopify missing") << without("shopify") << "kind";
        QTest::newRow("session number") << with("session", 7) << "kind";
        QTest::newRow("api-key missing") << without("api-key") << "kind";
        QTest::newRow("api-key list") << with("api-key", Json::array({"vk"})) << "kind";
        QTest::newRow("an array") << QByteArray("[]") << "kind";
        QTest::newRow("not JSON") << QByteArray("{\"username\":") << "json";
    }
    void malformedRecordsRaise()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, error);
        signInAsDemo();
        const QString token = m_user->session();

        const auto raised = [](auto run) -> QString {
            try {
                run();
            } catch (const KindError &) {
                return QStringLiteral("kind");
            } catch (const JsonError &) {
                return QStringLiteral("json");
            } catch (...) {
                return QStringLiteral("other");
            }
            return QStringLiteral("none");
        };
        answerWith("POST", "/login", answer.toStdString());
        QCOMPARE(raised([&] { login(demo::kCreatorUsername, demo::kCreatorPassword); }), error);
        installFault({{"method", "GET"}, {"target", "/account"}, {"match", "prefix"}, {"status", 200},
            {"body", answer.toStdString()}, {"content_type", "application/json"}});
        QCOMPARE(raised([&] { awaitResult(m_user->get()); }), error);
        installFault({{"method", "POST"}, {"target", "/account"}, {"status", 200}, {"body", answer.toStdString()},
            {"content_type", "application/json"}});
        QCOMPARE(raised([&] { awaitResult(m_user->update("a", "", "", "")); }), error);

        compareAccount(demo::kCreatorUsername, demo::kCreatorApiKey);
        QCOMPARE(m_user->gumroad(), QStringLiteral("gum_demo_creator"));
        QCOMPARE(m_user->session(), token);
        QVERIFY(m_user->signedIn());
    }

    // The account address carries the token in its query: whatever goes
    // wrong with the fetch at start, neither the debug log nor the message
    // on screen holds the address or the token.
    void accountAddressNeverLogged_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("connection dropped") << QByteArray(R"({"drop":true})");
        QTest::newRow("malformed answer") << QByteArray::fromStdString(
            Json{{"status", 200}, {"body", "{\"username\":1}"}, {"content_type", "application/json"}}.dump());
        QTest::newRow("not JSON") << QByteArray(R"({"status":200,"body":"<html>","content_type":"text/html"})");
        QTest::newRow("refused") << QByteArray(R"({"status":500,"body":"{}"})");
    }
    void accountAddressNeverLogged()
    {
        QFETCH(QByteArray, fault);
        // Reserved characters: the token must go out as one query value.
        const QString token = QStringLiteral("cs_secret/4711?x&y");
        awaitResult(store().write(User::sessionKey, token));
        Json rule = Json::parse(fault.toStdString());
        rule["method"] = "GET";
        rule["target"] = "/account";
        rule["match"] = "prefix";
        installFault(rule);

        QStringList log;
        setDebugLogObserver([&log](const QString &line) { log << line; });
        const auto stop = qScopeGuard([] { setDebugLogObserver({}); });
        awaitResult(SessionRestore::standard().restoreCreator());

        QCOMPARE(requestsTo(u"/account").size(), 1);
        QCOMPARE(requestsTo(u"/account").first().target, QByteArray("/account?session=cs_secret%2F4711%3Fx%26y"));
        QVERIFY(!m_user->signedIn());
        const QStringList seen = log + QStringList{ErrorSurface::instance()->message()};
        for (const QString &line : seen) {
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("session=")), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("/account")), qPrintable(line));
        }
        // A failure that has no status is reported, not swallowed.
        if (!fault.contains("500"))
            QVERIFY(!log.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestCreatorAccount)
#include "tst_creator_account.moc"
