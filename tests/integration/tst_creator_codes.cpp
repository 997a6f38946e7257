#include "await_result.h"
#include "code.h"
#include "codes_screen_state.h"
#include "debug_log.h"
#include "memory_secure_store.h"
#include "net_errors.h"
#include "sandbox_test.h"
#include "secure_store.h"
#include "user.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

const Json flatCodeJson
    = Json::parse(R"({"id":7,"code":"AURORA-0005-FREE","created":"2024-03-01 10:00:00","used":false,"user":""})");

} // namespace

// The creator's codes: their records, the five requests against the
// stand-in service, and the codes page's limit.
class TestCreatorCodes : public SandboxTest {
    Q_OBJECT

    void signIn()
    {
        signInDemoCreator();
        QVERIFY(User::instance()->signedIn());
        QVERIFY(m_sandbox.clearRequests());
    }

    QList<SandboxRequest> requestsUnder(QStringView prefix) { return m_sandbox.requestsUnder(prefix); }

    // Gives a pointer into the caller's list, or null when no listing has the id. The list must
    // stay alive and unchanged while the pointer is used, so callers keep it in a local variable
    // instead of passing the result of a call directly.
    static const AvatarCodeList *listing(const QList<AvatarCodeList> &lists, qint64 id)
    {
        for (const AvatarCodeList &list : lists)
            if (list.id == id)
                return &list;
        return nullptr;
    }

    // The service answers the next request to `target` with this instead.
    void serve(const char *method, const char *target, int status, const std::string &body)
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", method}, {"target", target}, {"match", "prefix"}, {"status", status},
            {"body", body}, {"content_type", "application/json"}}));
    }

private slots:
    void initTestCase()
    {
        SecureStore::setInstance(std::make_unique<MemorySecureStore>());
        startSandbox();
    }

    void init()
    {
        // Runs before each data row as well as before each plain test. Codes made or toggled by
        // one row are therefore gone in the next, and every test begins signed out until it calls
        // signIn.
        QVERIFY(m_sandbox.reset());
        User::instance()->resetForTest();
    }

    void cleanupTestCase()
    {
        // The user is reset while a store is still installed; the store is taken away last.
        setDebugLogObserver({});
        User::instance()->resetForTest();
        SecureStore::setInstance(nullptr);
    }

    // The two forms a code comes in, and what makes either malformed.
    void codeRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<QString>("avatarName"); // "-": none
        const QByteArray flat = QByteArray::fromStdString(flatCodeJson.dump());
        QTest::newRow("flat") << flat << true << QStringLiteral("-");
        QTest::newRow("lookup with a name")
            << QByteArray(R"({"avatar":{"id":101,"name":"Aurora Fox"},"code":)" + flat + "}") << true
            << QStringLiteral("Aurora Fox");
        QTest::newRow("lookup with a null name")
            << QByteArray(R"({"avatar":{"name":null},"code":)" + flat + "}") << true << QStringLiteral("-");
        QTest::newRow("lookup without a name key")
            << QByteArray(R"({"avatar":{},"code":)" + flat + "}") << false << QString();
        QTest::newRow("lookup with an avatar that is no object")
            << QByteArray(R"({"avatar":"Aurora Fox","code":)" + flat + "}") << false << QString();
        QTest::newRow("lookup without a code")
            << QByteArray(R"({"avatar":{"name":"Aurora Fox"}})") << false << QString();
        QTest::newRow("user null") << QByteArray(
            R"({"id":7,"code":"X","created":"2024-03-01 10:00:00","used":false,"user":null})")
                                   << false << QString();
        QTest::newRow("user missing") << QByteArray(
            R"({"id":7,"code":"X","created":"2024-03-01 10:00:00","used":false})")
                                      << false << QString();
        QTest::newRow("used as a number")
            << QByteArray(R"({"id":7,"code":"X","created":"2024-03-01 10:00:00","used":0,"user":""})") << false
            << QString();
        QTest::newRow("id as text") << QByteArray(
            R"({"id":"7","code":"X","created":"2024-03-01 10:00:00","used":false,"user":""})")
                                    << false << QString();
        QTest::newRow("not an object") << QByteArray(R"(["X"])") << false << QString();
    }
    void codeRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, wellFormed);
        QFETCH(QString, avatarName);
        const Json document = Json::parse(json.toStdString());
        if (!wellFormed) {
            QVERIFY_THROWS_EXCEPTION(KindError, Code::fromJson(document));
            return;
        }
        const Code code = Code::fromJson(document);
        QCOMPARE(code.id, 7);
        QCOMPARE(code.code, QStringLiteral("AURORA-0005-FREE"));
        QCOMPARE(code.created, QStringLiteral("2024-03-01 10:00:00"));
        QCOMPARE(code.used, false);
        QCOMPARE(code.user, QString());
        QCOMPARE(code.hasAvatarName(), avatarName != u"-");
        if (code.hasAvatarName())
            QCOMPARE(*code.avatarName, avatarName);
    }

    // "codes" may be null or missing and the count stays as sent; every
    // other key is required.
    void listingRecords_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("wellFormed");
        QTest::addColumn<int>("codes");
        QTest::addColumn<int>("count");
        const QByteArray flat = QByteArray::fromStdString(flatCodeJson.dump());
        QTest::newRow("codes") << QByteArray(R"({"id":101,"name":"A","codes":[)" + flat + R"(],"count":9})") << true
                               << 1 << 9;
        QTest::newRow("codes null keeps the count")
            << QByteArray(R"({"id":101,"name":"A","codes":null,"count":7})") << true << 0 << 7;
        QTest::newRow("codes missing") << QByteArray(R"({"id":101,"name":"A","count":0})") << true << 0 << 0;
        QTest::newRow("count missing") << QByteArray(R"({"id":101,"name":"A","codes":[]})") << false << 0 << 0;
        QTest::newRow("codes not a list")
            << QByteArray(R"({"id":101,"name":"A","codes":{},"count":0})") << false << 0 << 0;
        QTest::newRow("a malformed code")
            << QByteArray(R"({"id":101,"name":"A","codes":[{"id":1}],"count":1})") << false << 0 << 0;
        QTest::newRow("name null") << QByteArray(R"({"id":101,"name":null,"codes":[],"count":0})") << false << 0 << 0;
    }
    void listingRecords()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, wellFormed);
        QFETCH(int, codes);
        QFETCH(int, count);
        const Json document = Json::parse(json.toStdString());
        if (!wellFormed) {
            QVERIFY_THROWS_EXCEPTION(KindError, AvatarCodeList::fromJson(document));
            return;
        }
        const AvatarCodeList list = AvatarCodeList::fromJson(document);
        QCOMPARE(list.id, 101);
        QCOMPARE(list.codes.size(), codes);
        QCOMPARE(list.count, count);
    }

    // The list of every listing's codes: the limit as a decimal in the
    // query, the session header, the demo creator's listings only.
    void listsCodesPerListing_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QByteArray>("target");
        // Zero means no limit, and it is still written into the query rather than left out.
        QTest::newRow("no limit") << qint64(0) << QByteArray("/portal/codes?limit=0");
        QTest::newRow("one") << qint64(1) << QByteArray("/portal/codes?limit=1");
        QTest::newRow("fifty") << qint64(50) << QByteArray("/portal/codes?limit=50");
    }
    void listsCodesPerListing()
    {
        QFETCH(qint64, limit);
        QFETCH(QByteArray, target);
        signIn();
        const QList<AvatarCodeList> lists = awaitResult(Code::getCodes(limit));
        // The requests are copied right after the single call, so a size of 1 also shows that
        // listing needs no second page or follow-up request.
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("GET"));
        QCOMPARE(received[0].target, target);
        // Comparing the list of values, not one value, also proves that the session header is sent
        // exactly once.
        QCOMPARE(received[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});

        QList<qint64> ids;
        for (const AvatarCodeList &list : lists) {
            ids << list.id;
            // The limit shortens the codes but not the count. With a limit of 1, the listing
            // checked last has at most one code here and still a count of 2 or more; with a limit
            // of 0 both numbers must agree.
            QVERIFY(list.count >= list.codes.size());
            if (limit > 0)
                QVERIFY(list.codes.size() <= limit);
            else
                QCOMPARE(list.codes.size(), list.count);
        }
        QVERIFY(ids.contains(demo::kPcListing));
        // The service holds another creator's listing too, so its absence shows that the answer is
        // bound to the session.
        QVERIFY(!ids.contains(demo::kOtherListingEmptyUrl));
        // A listing without codes still appears, with a count of 0, so the page can show it and
        // offer to generate the first code.
        const AvatarCodeList *codeless = listing(lists, demo::kCodelessListing);
        QVERIFY(codeless);
        QCOMPARE(codeless->count, 0);
        QVERIFY(codeless->codes.isEmpty());
        const AvatarCodeList *aurora = listing(lists, demo::kPcListing);
        QVERIFY(aurora);
        QCOMPARE(aurora->name, QStringLiteral("Aurora Fox"));
        QVERIFY(aurora->count >= 2);
    }

    // A refusal gives no listings; an unreadable list is an error, not an
    // empty page; signed out, nothing is sent.
    void failedListRequests()
    {
        // This part has to come before signIn: init leaves the user signed out, and the call must
        // give an empty list without touching the network.
        QVERIFY(awaitResult(Code::getCodes(50)).isEmpty());
        QVERIFY(m_sandbox.requests().isEmpty());

        signIn();
        // A status of 500 and a creator without listings look the same to the caller, namely an
        // empty list.
        serve("GET", "/portal/codes", 500, "{}");
        QVERIFY(awaitResult(Code::getCodes(50)).isEmpty());
        // The status is 200 but the count is a text, so reading the record throws KindError and
        // the exception reaches whoever awaits the call.
        serve("GET", "/portal/codes", 200, R"([{"id":101,"name":"A","codes":[],"count":"many"}])");
        QVERIFY_THROWS_EXCEPTION(KindError, awaitResult(Code::getCodes(50)));
    }

    // A lookup sends the code as one path segment and reads the lookup form.
    void looksCodesUp_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QString>("listing");
        QTest::newRow("plain") << text(demo::kUsedCode) << QByteArray("/portal/code/AURORA-0001-USED")
                               << QStringLiteral("Aurora Fox");
        // Each reserved character must be escaped or it would cut the path: "/" becomes %2F, "?"
        // %3F, "#" %23 and "&" %26. The "ä" goes out as its two UTF-8 bytes, %C3%A4.
        QTest::newRow("reserved characters")
            << text(demo::kSpecialFreeCode) << QByteArray("/portal/code/SP%2FEC%3FIA%23L%26%C3%A4-0008")
            << QStringLiteral("Nebula Dragon");
    }
    void looksCodesUp()
    {
        QFETCH(QString, code);
        QFETCH(QByteArray, target);
        QFETCH(QString, listing);
        signIn();
        const std::optional<Code> found = awaitResult(Code::lookupCode(code));
        QVERIFY(found);
        // The code comes back in its plain form, so the service decoded the escaped segment to the
        // very text that was asked for.
        QCOMPARE(found->code, code);
        QVERIFY(found->hasAvatarName());
        QCOMPARE(*found->avatarName, listing);
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].target, target);
        QCOMPARE(received[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});
    }

    void unknownCodesFindNothing_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("sent");
        QTest::newRow("unknown") << QStringLiteral("NO-SUCH-CODE") << 1;
        // Another creator's code exists, yet the caller gets the same empty result as for a code
        // that does not.
        QTest::newRow("another creator's") << text(demo::kOtherFreeCode) << 1;
        // An empty text or ".." cannot stand as a path segment of its own: one would leave the
        // segment out and the other would mean the parent path. Both are turned down before
        // anything is sent.
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("dot dot") << QStringLiteral("..") << 0;
    }
    void unknownCodesFindNothing()
    {
        QFETCH(QString, code);
        QFETCH(int, sent);
        signIn();
        QVERIFY(!awaitResult(Code::lookupCode(code)));
        QCOMPARE(m_sandbox.requests().size(), sent);
    }

    // Use and reset: a text body labelled as text, "id" then exactly one of
    // "use" and "reset"; the record changes before any answer.
    void togglesCodes_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<QByteArray>("body");
        // %1 stands for the code's id, known only after the lookup. For an id of 7 the body
        // becomes {"id":7,"use":true}; a reset sends "reset":true and not "use":false.
        QTest::newRow("use") << true << QByteArray(R"({"id":%1,"use":true})");
        QTest::newRow("reset") << false << QByteArray(R"({"id":%1,"reset":true})");
    }
    void togglesCodes()
    {
        QFETCH(bool, use);
        QFETCH(QByteArray, body);
        signIn();
        // Each row starts from a code in the opposite state, so the toggle has something to
        // change: a free code for "use", a used one for "reset".
        std::optional<Code> code = awaitResult(Code::lookupCode(use ? text(demo::kPcFreeCode) : text(demo::kUsedCode)));
        QVERIFY(code);
        QCOMPARE(code->used, !use);
        // Drops the lookup from the record, leaving the toggle as the only request counted below.
        QVERIFY(m_sandbox.clearRequests());

        // The task is held without being awaited. The coroutine runs up to its first suspension
        // when called, so the flag must already be changed before the event loop can deliver an
        // answer.
        QCoro::Task<bool> toggled = code->toggleCode(use);
        QCOMPARE(code->used, use);
        // A task can only be moved, and it has to be awaited before the requests are read, since
        // the sending finishes during the wait.
        QVERIFY(awaitResult(std::move(toggled)));

        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("POST"));
        QCOMPARE(received[0].target, QByteArray("/portal/codes"));
        QCOMPARE(received[0].body, body.replace("%1", QByteArray::number(code->id)));
        QCOMPARE(received[0].header("content-type"), QByteArray("text/plain; charset=utf-8"));
        QCOMPARE(received[0].headerValues("x-api-session"), QList<QByteArray>{User::instance()->session().toUtf8()});

        // A fresh lookup reads the state from the service, because the local flag would be set
        // even if the service had ignored the request.
        const std::optional<Code> after = awaitResult(Code::lookupCode(code->code));
        QVERIFY(after);
        QCOMPARE(after->used, use);
    }

    // A refusal gives false and leaves the flag as set.
    void refusedToggleKeepsTheFlag()
    {
        signIn();
        std::optional<Code> code = awaitResult(Code::lookupCode(text(demo::kPcFreeCode)));
        QVERIFY(code);
        // Registered after the lookup and for POST only, so the lookup is answered normally and
        // the toggle meets the refusal.
        serve("POST", "/portal/codes", 500, "{}");
        QVERIFY(!awaitResult(code->toggleCode(true)));
        // Nothing is rolled back: the record says used although the service refused the change.
        // Code that needs the true state has to fetch it again.
        QVERIFY(code->used);
    }

    // A new code: the API key in the path, no header of ours; the text it
    // gives is found by a lookup and listed under its listing.
    void generatesCodes()
    {
        signIn();
        AvatarCodeList codeless;
        // The listing is built by hand; its id is what goes into the request, so no list has to be
        // fetched first.
        codeless.id = demo::kCodelessListing;
        codeless.name = QStringLiteral("Pixel Bunny");
        const std::optional<QString> made = awaitResult(codeless.generateNewCode());
        QVERIFY(made);
        QVERIFY(!made->isEmpty());
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("GET"));
        // The path is "/generate/", the API key, "/" and the listing's id. The key identifies the
        // creator here, which is why the session header must be absent below.
        QCOMPARE(received[0].target,
            QByteArray("/generate/") + QByteArray(demo::kCreatorApiKey.data(), qsizetype(demo::kCreatorApiKey.size()))
                + "/" + QByteArray::number(demo::kCodelessListing));
        QVERIFY(!received[0].hasHeader("x-api-session"));
        QVERIFY(!received[0].hasHeader("content-type"));

        // The requests were copied earlier, so this lookup and the listing after it do not disturb
        // the checks on the generate request.
        const std::optional<Code> found = awaitResult(Code::lookupCode(*made));
        QVERIFY(found);
        QCOMPARE(*found->avatarName, QStringLiteral("Pixel Bunny"));
        const QList<AvatarCodeList> lists = awaitResult(Code::getCodes(0));
        const AvatarCodeList *bunny = listing(lists, demo::kCodelessListing);
        QVERIFY(bunny);
        // The listing starts without codes after each sandbox reset, so exactly one code, the new
        // one, is expected.
        QCOMPARE(bunny->count, 1);
        QCOMPARE(bunny->codes.at(0).code, *made);
    }

    // However generation ends, the address with the key is written nowhere.
    void generationNeverLogsTheKey_data()
    {
        QTest::addColumn<QByteArray>("fault");
        QTest::newRow("connection dropped") << QByteArray(R"({"drop":true})");
        // The answer's body is a JSON text held as a string inside the fault's own JSON, and
        // dumping the object takes care of the inner quotes.
        const auto answer = [](int status, const char *body) {
            return QByteArray::fromStdString(Json{{"status", status}, {"body", body}}.dump());
        };
        QTest::newRow("refused") << answer(401, R"({"error":"no"})");
        QTest::newRow("not JSON") << QByteArray(R"({"status":200,"body":"<html>","content_type":"text/html"})");
        QTest::newRow("code null") << answer(200, R"({"code":null})");
        QTest::newRow("no code key") << answer(200, "{}");
    }
    void generationNeverLogsTheKey()
    {
        QFETCH(QByteArray, fault);
        signIn();
        // The rows hold only how the request ends. The method and target are added here, so that
        // every row hits the generate address.
        Json rule = Json::parse(fault.toStdString());
        rule["method"] = "GET";
        rule["target"] = "/generate/";
        rule["match"] = "prefix";
        QVERIFY(m_sandbox.addFault(rule));

        QStringList log;
        setDebugLogObserver([&log](const QString &line) { log << line; });
        // The observer holds a reference to the local log. The guard is declared after the log and
        // so runs first, also when a failed check leaves the test early.
        const auto stop = qScopeGuard([] { setDebugLogObserver({}); });
        AvatarCodeList aurora;
        aurora.id = demo::kPcListing;
        std::optional<QString> made;
        // Generation may end with an empty result or with a UserError, and both are accepted. The
        // error's two texts join the log, so they are searched for the key like any logged line.
        try {
            made = awaitResult(aurora.generateNewCode());
        } catch (const UserError &error) {
            log << error.logText() << error.userText();
        }
        QVERIFY(!made);
        // Shows that the request with the key really went out; otherwise a log without the key
        // would prove nothing.
        QCOMPARE(m_sandbox.requestsUnder(u"/generate/").size(), 1);
        const QString key = text(demo::kCreatorApiKey);
        // The path is searched for as well as the key, so a logged address is caught even if its
        // key has been cut out.
        for (const QString &line : std::as_const(log))
            QVERIFY2(!line.contains(key) && !line.contains(u"/generate"), qPrintable(line));
    }

    // Reset all: one key naming the listing; every code of it is unused after.
    void resetsAllCodesOfAListing()
    {
        signIn();
        AvatarCodeList aurora;
        aurora.id = demo::kPcListing;
        QVERIFY(awaitResult(aurora.resetAvatarCode()));
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].method, QByteArray("POST"));
        QCOMPARE(received[0].target, QByteArray("/portal/codes"));
        // The number is written out, so the test relies on kPcListing being 101. The whole body is
        // this single key, with no code ids.
        QCOMPARE(received[0].body, QByteArray(R"({"reset-avatar":101})"));
        QCOMPARE(received[0].header("content-type"), QByteArray("text/plain; charset=utf-8"));

        const QList<AvatarCodeList> lists = awaitResult(Code::getCodes(0));
        const AvatarCodeList *after = listing(lists, demo::kPcListing);
        QVERIFY(after);
        // An empty list would pass the loop below without checking a thing. The listing starts
        // with at least one used code, the one the lookup tests read, so the reset has work to do.
        QVERIFY(!after->codes.isEmpty());
        for (const Code &code : after->codes)
            QVERIFY(!code.used);

        // The refusal is registered after the successful reset has been checked. It gives false,
        // not an exception.
        serve("POST", "/portal/codes", 404, "{}");
        QVERIFY(!awaitResult(aurora.resetAvatarCode()));
    }

    // Nothing of a creator's goes out while signed out.
    void signedOutSendsNothing()
    {
        // No signIn here: each call has to stop by itself and answer with false or an empty
        // result. That includes generation, which sends no session header even when signed in.
        AvatarCodeList aurora;
        aurora.id = demo::kPcListing;
        QVERIFY(!awaitResult(aurora.resetAvatarCode()));
        QVERIFY(!awaitResult(aurora.generateNewCode()));
        QVERIFY(!awaitResult(Code::lookupCode(text(demo::kUsedCode))));
        QVERIFY(!awaitResult(Code::sendToggle(1, true)));
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    // The limit of the codes page: typed, slid, and what each refresh and
    // each listing page asks for.
    void codesPageLimit_data()
    {
        QTest::addColumn<QString>("action"); // "type:<text>" or "slide:<value>"
        QTest::addColumn<bool>("refreshes");
        QTest::addColumn<double>("limit");
        QTest::addColumn<QString>("fieldText");
        QTest::addColumn<qint64>("requested");
        QTest::addColumn<int>("pageLimit");
        // The limit is kept at 1 or more, so 0 is not taken as "no limit" when typed: the request
        // asks for 1, while the field goes on showing the typed text.
        QTest::newRow("type 0") << "type:0" << true << 1.0 << "0" << qint64(1) << 1;
        QTest::newRow("type -5") << "type:-5" << true << 1.0 << "-5" << qint64(1) << 1;
        // Anything from 1000 up is held at 1000 and shown as ∞. The request then sends 0 for no
        // limit, while each listing's page still works with 1000.
        QTest::newRow("type 2000") << "type:2000" << true << 1000.0 << "∞" << qint64(0) << 1000;
        QTest::newRow("type 1000") << "type:1000" << true << 1000.0 << "∞" << qint64(0) << 1000;
        // 999.5 rounds up to 1000 and so asks without a limit, yet the field keeps the typed text,
        // because the typed number itself was below 1000.
        QTest::newRow("type 999.5") << "type:999.5" << true << 1000.0 << "999.5" << qint64(0) << 1000;
        QTest::newRow("type 2.5") << "type:2.5" << true << 3.0 << "2.5" << qint64(3) << 3;
        QTest::newRow("type 120") << "type:120" << true << 120.0 << "120" << qint64(120) << 120;
        // Text that gives no finite number is refused: the limit, the field and the coming request
        // stay at 50, and no refresh starts.
        QTest::newRow("type text") << "type:ten" << false << 50.0 << "50" << qint64(50) << 50;
        QTest::newRow("type nothing") << "type:" << false << 50.0 << "50" << qint64(50) << 50;
        QTest::newRow("type infinity") << "type:inf" << false << 50.0 << "50" << qint64(50) << 50;
        // Sliding never starts a refresh by itself; the new limit waits for the next one. Here the
        // end of the slider means no limit.
        QTest::newRow("slide to the end") << "slide:1000" << false << 1000.0 << "∞" << qint64(0) << 1000;
        QTest::newRow("slide half up") << "slide:49.5" << false << 50.0 << "50" << qint64(50) << 50;
        QTest::newRow("slide 7.4") << "slide:7.4" << false << 7.0 << "7" << qint64(7) << 7;
        // 999.4 rounds down to 999 and remains a real limit, unlike the typed 999.5.
        QTest::newRow("slide near the end") << "slide:999.4" << false << 999.0 << "999" << qint64(999) << 999;
    }
    void codesPageLimit()
    {
        QFETCH(QString, action);
        QFETCH(bool, refreshes);
        QFETCH(double, limit);
        QFETCH(QString, fieldText);
        QFETCH(qint64, requested);
        QFETCH(int, pageLimit);
        signIn();
        CodesScreenState state;
        QCOMPARE(state.limit(), 50.0);
        QCOMPARE(state.limitText(), QStringLiteral("50"));
        // Takes everything after the first colon, so "type:" yields an empty text and "slide:49.5"
        // yields "49.5".
        const QString argument = action.section(u':', 1);
        if (action.startsWith(u"type"))
            QCOMPARE(state.typeLimit(argument), refreshes);
        else
            state.slide(argument.toDouble());
        QCOMPARE(state.limit(), limit);
        QCOMPARE(state.limitText(), fieldText);
        QCOMPARE(state.requestLimit(), requested);
        QCOMPARE(state.listingPageLimit(), pageLimit);
        // Checked before the event loop runs again: a typed limit must have put the model into
        // loading at once, and a slide must not.
        QCOMPARE(state.model()->loading(), refreshes);
        if (refreshes) {
            // Waits in the event loop until the answer has been handled. Only then are the request
            // and the filled model there to compare.
            QTRY_VERIFY(!state.model()->loading());
            const auto received = m_sandbox.requestsUnder(u"/portal/codes");
            QCOMPARE(received.size(), 1);
            QCOMPARE(received[0].target, QByteArray("/portal/codes?limit=") + QByteArray::number(requested));
            QVERIFY(state.model()->count() > 0);
        }
        // The next refresh asks with the limit as it now stands.
        QVERIFY(m_sandbox.clearRequests());
        // For the slide rows this is the first request of all, and it shows that the slid limit
        // was kept.
        state.refresh();
        QTRY_VERIFY(!state.model()->loading());
        const auto received = m_sandbox.requestsUnder(u"/portal/codes");
        QCOMPARE(received.size(), 1);
        QCOMPARE(received[0].target, QByteArray("/portal/codes?limit=") + QByteArray::number(requested));
    }
};

// Runs with a core application and no window system. Each private slot is a test, and a slot with
// the same name plus _data supplies its rows.
QTEST_GUILESS_MAIN(TestCreatorCodes)
#include "tst_creator_codes.moc"
