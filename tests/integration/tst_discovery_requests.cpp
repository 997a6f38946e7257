#include "app_config.h"
#include "avatar.h"
#include "net_errors.h"
#include "sandbox_test.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <algorithm>
#include <exception>
#include <optional>

using Json = nlohmann::ordered_json;

namespace {
// Waits for a discovery in test code; rethrows what it threw (QCoro::waitFor
// alone never returns from a task that throws).
QList<Json> discover(bool random)
{
    struct Settled {
        std::optional<QList<Json>> entries;
        std::exception_ptr error;
    };
    auto settle = [](bool r) -> QCoro::Task<Settled> {
        Settled settled;
        try {
            settled.entries = co_await Avatar::discover(r);
        } catch (...) {
            settled.error = std::current_exception();
        }
        co_return settled;
    };
    Settled settled = QCoro::waitFor(settle(random));
    if (settled.error)
        std::rethrow_exception(settled.error);
    return *settled.entries;
}
} // namespace

// Avatar::discover against the sandbox over loopback.
class TestDiscoveryRequests : public SandboxTest {
    Q_OBJECT

    QList<SandboxRequest> discoverRequests()
    {
        QList<SandboxRequest> found;
        for (const SandboxRequest &request : m_sandbox.requests()) {
            if (request.path == QLatin1String("/discover"))
                found.append(request);
        }
        return found;
    }

    static QStringList names(const QList<Json> &entries)
    {
        QStringList out;
        for (const Json &entry : entries)
            out << QString::fromStdString(entry.at("name").get<std::string>());
        return out;
    }

    // A service answer of our own making for the next "/discover".
    void serve(int status, const QByteArray &body, const char *contentType = "application/json")
    {
        QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/discover"}, {"status", status},
            {"body", body.toStdString()}, {"content_type", contentType}}));
    }

private slots:
    void initTestCase() { startSandbox(); }

    void init() { QVERIFY(m_sandbox.reset()); }

    void asksForTheOrderWanted_data()
    {
        QTest::addColumn<bool>("random");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("service order") << false << QByteArray("/discover");
        QTest::newRow("shuffled") << true << QByteArray("/discover?random");
    }
    void asksForTheOrderWanted()
    {
        QFETCH(bool, random);
        QFETCH(QByteArray, target);

        const QList<Json> entries = discover(random);

        const auto requests = discoverRequests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().method, QByteArray("GET"));
        QCOMPARE(requests.first().target, target);
        QVERIFY(requests.first().body.isEmpty());
        // Service requests carry no headers of ours: no session, no JSON type.
        QVERIFY(!requests.first().hasHeader("x-api-session"));
        QVERIFY(!requests.first().hasHeader("Content-Type"));

        // The seeded discovery entries, in the service's order or in any.
        QStringList expected{QStringLiteral("Aurora Fox"), QStringLiteral("Nebula Dragon"),
            QStringLiteral("Moss Golem"), QStringLiteral("Tide Serpent")};
        QStringList got = names(entries);
        if (random) {
            std::sort(expected.begin(), expected.end());
            std::sort(got.begin(), got.end());
        }
        QCOMPARE(got, expected);
    }

    // Entries come back as the service wrote them: in its order, with every
    // member in its order, unknown ones included.
    void givesTheEntriesAsWritten()
    {
        serve(200, R"([{"name":"Zed","id":7,"url":null,"extra":{"b":1,"a":2}},{"id":3,"name":"Amy"}])");

        const QList<Json> entries = discover(false);

        QCOMPARE(entries.size(), 2);
        QCOMPARE(QString::fromStdString(entries[0].dump()),
            QStringLiteral(R"({"name":"Zed","id":7,"url":null,"extra":{"b":1,"a":2}})"));
        QCOMPARE(QString::fromStdString(entries[1].dump()), QStringLiteral(R"({"id":3,"name":"Amy"})"));
    }

    void failedStatusGivesAnEmptyList_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("500") << 500;
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
        QTest::newRow("404") << 404;
    }
    void failedStatusGivesAnEmptyList()
    {
        QFETCH(int, status);
        // A well-formed list: only the status decides. A 204 carries no body
        // by the protocol's rules.
        serve(status, status == 204 ? QByteArray() : QByteArray(R"([{"name":"Ghost","id":1,"url":null}])"));

        const QList<Json> entries = discover(false);

        QVERIFY(entries.isEmpty());
        QCOMPARE(discoverRequests().size(), 1);
    }

    void emptyArrayIsAnEmptyList()
    {
        serve(200, "[]");
        QVERIFY(discover(false).isEmpty());
    }

    void answerThatIsNotAnArrayOfObjectsThrows_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("kind");
        QTest::newRow("object") << QByteArray(R"({"name":"Zed","id":7})") << "KindError";
        QTest::newRow("text") << QByteArray(R"("Zed")") << "KindError";
        QTest::newRow("null") << QByteArray("null") << "KindError";
        QTest::newRow("number inside") << QByteArray(R"([{"name":"Zed","id":7},3])") << "KindError";
        QTest::newRow("array inside") << QByteArray(R"([[{"name":"Zed","id":7}]])") << "KindError";
        QTest::newRow("null inside") << QByteArray(R"([null])") << "KindError";
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << "JsonError";
    }
    void answerThatIsNotAnArrayOfObjectsThrows()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, kind);
        serve(200, body);

        QString thrown;
        try {
            discover(false);
        } catch (const KindError &) {
            thrown = QStringLiteral("KindError");
        } catch (const JsonError &) {
            thrown = QStringLiteral("JsonError");
        }
        QCOMPARE(thrown, kind);
    }

    void droppedConnectionThrowsTransportError()
    {
        QVERIFY(m_sandbox.addFault(Json{{"target", "/discover"}, {"drop", true}}));
        QVERIFY_THROWS_EXCEPTION(TransportError, discover(false));
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryRequests)
#include "tst_discovery_requests.moc"
