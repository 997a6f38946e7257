#include "await_result.h"
#include "debug_log.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "secure_store.h"
#include "session_restore.h"
#include "vrc_code.h"
#include "vrc_code_state.h"
#include "vrc_user.h"

#include <QSet>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

QSet<QString> codeTexts(const QList<VrcCode> &codes)
{
    QSet<QString> out;
    for (const auto &record : codes)
        out.insert(record.code);
    return out;
}
} // namespace

// The list and redemption of codes against the stand-in service.
class TestUploadRedeemedCodes : public SandboxTest {
    Q_OBJECT

    VrcUser *m_user = VrcUser::instance();
    QStringList m_log;

    void signIn()
    {
        signInDemoBuyer();
        QVERIFY(m_sandbox.clearRequests());
    }

    // The request shape the service's code requests share.
    void checkSessionPost(const SandboxRequest &request, const QByteArray &target)
    {
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        QCOMPARE(request.headerValues("Content-Type"), QList<QByteArray>{"application/json"});
        QCOMPARE(request.header("x-api-session"), m_user->session().toUtf8());
        QVERIFY(request.body.isEmpty());
        if (request.hasHeader("Content-Length"))
            QCOMPARE(request.header("Content-Length"), QByteArray("0"));
        // Service requests carry none of VRChat's headers.
        QVERIFY(!request.hasHeader("Cookie"));
        QVERIFY(!request.hasHeader("Authorization"));
    }

private slots:
    void initTestCase()
    {
        startSandbox();
        setDebugLogObserver([this](const QString &line) { m_log << line; });
    }

    void init()
    {
        QVERIFY(m_sandbox.reset());
        m_user->resetForTest();
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
        VrcCodeState::instance()->setCodes({});
        m_log.clear();
    }

    void cleanup() { QVERIFY2(m_log.isEmpty(), qPrintable(m_log.join(u'\n'))); }

    void cleanupTestCase()
    {
        setDebugLogObserver({});
        awaitResult(SecureStore::instance().remove(VrcUser::cookieKey));
    }

    void signedOutListsNothingWithoutARequest()
    {
        QVERIFY(awaitResult(VrcCode::myCodes()).isEmpty());
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    void listsTheSignedInUsersCodes()
    {
        signIn();
        const auto codes = awaitResult(VrcCode::myCodes());
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        checkSessionPost(sent[0], "/codes");

        QCOMPARE(codeTexts(codes),
            (QSet<QString>{text(demo::kUsedCode), text(demo::kPcRedeemedCode), text(demo::kMultiRedeemedCode),
                text(demo::kAndroidRedeemedCode)}));
        for (const VrcCode &record : codes) {
            const bool used = record.code == text(demo::kUsedCode);
            QCOMPARE(record.used, used);
            // Only the used code has an upload behind it.
            QCOMPARE(record.uploads.size(), used ? 1 : 0);
            if (record.code == text(demo::kMultiRedeemedCode)) {
                QCOMPARE(record.avatar.id, demo::kMultiplatformListing);
                QCOMPARE(record.avatar.name, QStringLiteral("Nebula Dragon"));
            }
        }
    }

    void failedListIsEmpty_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("500") << 500;
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
    }
    void failedListIsEmpty()
    {
        QFETCH(int, status);
        signIn();
        QVERIFY(m_sandbox.addFault({{"target", "/codes"}, {"status", status}, {"body", R"([{"code":"x"}])"}}));
        QVERIFY(awaitResult(VrcCode::myCodes()).isEmpty());
        // Nothing is printed for the code list (checked in cleanup).
    }

    void unreadableListThrows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("kindError");
        QTest::newRow("an object") << QByteArray(R"({"codes":[]})") << true;
        QTest::newRow("used as 1") << QByteArray(
            R"([{"id":1,"code":"A","created":"t","used":1,"avatar":{"name":"n","id":1}}])")
                                   << true;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
    }
    void unreadableListThrows()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, kindError);
        signIn();
        VrcCodeState::instance()->setCodes({VrcCode{QStringLiteral("KEEP"), false, {}, {}}});
        QVERIFY(m_sandbox.addFault({{"target", "/codes"}, {"status", 200}, {"body", body.toStdString()},
            {"content_type", "application/json"}}));
        try {
            VrcCodeState::instance()->setCodes(awaitResult(VrcCode::myCodes()));
            QFAIL("the answer was accepted");
        } catch (const KindError &) {
            QVERIFY(kindError);
        } catch (const JsonError &) {
            QVERIFY(!kindError);
        }
        // The caller never got to replace the list.
        QVERIFY(VrcCodeState::instance()->find(QStringLiteral("KEEP")));
    }

    void redeemsAFreeCodeOnce()
    {
        signIn();
        QVERIFY(awaitResult(VrcCode::redeem(text(demo::kPcFreeCode))));
        // Already redeemed, by this very user: refused.
        QVERIFY(!awaitResult(VrcCode::redeem(text(demo::kPcFreeCode))));
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 2);
        checkSessionPost(sent[0], "/redeem/AURORA-0005-FREE");
        QVERIFY(codeTexts(awaitResult(VrcCode::myCodes())).contains(text(demo::kPcFreeCode)));
    }

    void redeemSendsTheCodeAsOneSegment()
    {
        signIn();
        QVERIFY(awaitResult(VrcCode::redeem(text(demo::kSpecialFreeCode))));
        const auto sent = m_sandbox.requests();
        QCOMPARE(sent.size(), 1);
        checkSessionPost(sent[0], "/redeem/SP%2FEC%3FIA%23L%26%C3%A4-0008");
    }

    void redeemFailures_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown") << "NO-SUCH-CODE";
        QTest::newRow("redeemed by another user") << text(demo::kEmailRedeemedCode);
        QTest::newRow("other letter case") << text(demo::kAndroidFreeCode).toLower();
    }
    void redeemFailures()
    {
        QFETCH(QString, code);
        signIn();
        QVERIFY(!awaitResult(VrcCode::redeem(code)));
    }

    // A code that would move the path ("/redeem/.." goes out as "/" once
    // normalised) is refused before anything is sent.
    void redeemRefusesPathChangingCodes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void redeemRefusesPathChangingCodes()
    {
        QFETCH(QString, code);
        signIn();
        QVERIFY(m_sandbox.clearRequests());
        QVERIFY_THROWS_EXCEPTION(PathSegmentError, awaitResult(VrcCode::redeem(code)));
        QTest::qWait(100);
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    // Signed out there is no token to send: nothing leaves, and the
    // redemption is refused.
    void redeemSignedOutSendsNothing()
    {
        QVERIFY(!awaitResult(VrcCode::redeem(text(demo::kPcFreeCode))));
        QTest::qWait(100);
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    void restoreAtStartFetchesTheCodes()
    {
        signIn(); // leaves the cookie in the store
        m_user->resetForTest();
        QVERIFY(m_sandbox.clearRequests());

        awaitResult(SessionRestore::standard().restoreVrchat());
        QVERIFY(m_user->loaded());
        QVERIFY(m_user->signedIn());
        QCOMPARE(VrcCodeState::instance()->codes().size(), 4);
        QVERIFY(VrcCodeState::instance()->find(text(demo::kUsedCode)));

        QList<QByteArray> targets;
        for (const auto &request : m_sandbox.requests())
            targets << request.target;
        QCOMPARE(targets, (QList<QByteArray>{"/api/1/auth/user", "/session", "/codes"}));
    }
};

QTEST_MAIN(TestUploadRedeemedCodes)
#include "tst_upload_redeemed_codes.moc"
