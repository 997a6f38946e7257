#include "address.h"
#include "await_result.h"
#include "http_client.h"
#include "misbehaving_server.h"
#include "net_errors.h"
#include "network_gate.h"
#include "sandbox_process.h"

#include <QBuffer>
#include <QTcpServer>
#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

} // namespace

// The request rules over real loopback HTTP against the stand-in servers,
// checked on the bytes the servers received.
class TestNetRequestRulesHttp : public QObject {
    Q_OBJECT

    SandboxProcess m_sandbox;

    QUrl service(QStringView path) const { return Address(m_sandbox.serviceUrl()).path(path).url(); }

    SandboxRequest only()
    {
        const auto received = m_sandbox.requests();
        if (received.size() != 1)
            qWarning() << "expected one request, got" << received.size();
        return received.isEmpty() ? SandboxRequest{} : received.last();
    }

    void fault(Json spec) { QVERIFY(m_sandbox.addFault(spec)); }

private slots:
    void initTestCase() { QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString())); }
    void init() { QVERIFY(m_sandbox.reset()); }

    // While a window starts, requests wait for its first frame; should no
    // frame come, they go after the hold's longest wait.
    void heldRequestsWaitForTheGate_data()
    {
        QTest::addColumn<bool>("opened");
        QTest::newRow("opened by the first frame") << true;
        QTest::newRow("released by the longest wait") << false;
    }
    void heldRequestsWaitForTheGate()
    {
        QFETCH(bool, opened);
        QVERIFY(NetworkGate::isOpen());
        NetworkGate::hold(opened ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(1500));
        auto answer = HttpClient::send(HttpRequest::get(service(u"/version")));
        QTest::qWait(500);
        QVERIFY(m_sandbox.requests().isEmpty());
        QVERIFY(!answer.isReady());
        if (opened)
            NetworkGate::open();
        QCOMPARE(awaitResult(std::move(answer)).status, 200);
        QCOMPARE(m_sandbox.requests().size(), 1);
        QVERIFY(NetworkGate::isOpen());
    }

    void onlyStatus200Succeeds_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("200") << 200;
        QTest::newRow("201") << 201;
        QTest::newRow("204") << 204;
        QTest::newRow("500") << 500;
        QTest::newRow("302 is not followed") << 302;
    }
    void onlyStatus200Succeeds()
    {
        QFETCH(int, status);
        fault({{"method", "GET"}, {"target", "/version"}, {"status", status},
            {"body", status == 204 ? "" : "{\"version\":\"1.1.1\"}"}, {"content_type", "application/json"},
            {"headers", Json::array({Json::array({"Location", "/discover"})})}});
        const HttpResponse answer = awaitResult(HttpClient::send(HttpRequest::get(service(u"/version"))));
        QCOMPARE(answer.status, status);
        QCOMPARE(answer.ok(), status == 200);
        QCOMPARE(m_sandbox.requests().size(), 1);
    }

    void outsideValuesAreOneEncodedSegment_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("link lookup") << QByteArray("GET") << "/link/avatar/";
        QTest::newRow("redemption") << QByteArray("POST") << "/redeem/";
    }
    void outsideValuesAreOneEncodedSegment()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, prefix);
        const QString code = QString::fromUtf8(demo::kSpecialFreeCode.data(), qsizetype(demo::kSpecialFreeCode.size()));
        const QUrl url = Address(m_sandbox.serviceUrl()).path(prefix).segment(code).url();
        HttpRequest request = method == "GET" ? HttpRequest::get(url) : HttpRequest::post(url).emptyJsonBody();
        const HttpResponse answer = awaitResult(HttpClient::send(request));
        const SandboxRequest received = only();
        QCOMPARE(received.target, prefix.toUtf8() + "SP%2FEC%3FIA%23L%26%C3%A4-0008");
        QCOMPARE(received.path, prefix + code);
        if (method == "GET")
            QCOMPARE(answer.status, 200); // the service found the code: it arrived whole
    }

    void emptyBodyWithContentType()
    {
        const HttpResponse answer
            = awaitResult(HttpClient::send(HttpRequest::post(service(u"/codes")).emptyJsonBody()));
        Q_UNUSED(answer);
        const SandboxRequest received = only();
        QCOMPARE(received.method, QByteArray("POST"));
        QCOMPARE(received.headerValues("content-type"), QList<QByteArray>{"application/json"});
        QCOMPARE(received.header("content-length"), QByteArray("0"));
        QVERIFY(received.body.isEmpty());
    }

    void jsonBodyKeepsMemberOrder()
    {
        Json body;
        body["id"] = "usr_1";
        body["username"] = "märta";
        body["displayName"] = "Märta";
        awaitResult(HttpClient::send(HttpRequest::post(service(u"/session")).jsonBody(body)));
        const SandboxRequest received = only();
        QCOMPARE(received.body,
            QByteArray("{\"id\":\"usr_1\",\"username\":\"m\xC3\xA4rta\",\"displayName\":\"M\xC3\xA4rta\"}"));
        QCOMPARE(received.headerValues("content-type"), QList<QByteArray>{"application/json; charset=utf-8"});

        awaitResult(HttpClient::send(
            HttpRequest::post(service(u"/portal/codes")).jsonBody(Json{{"id", 1}, {"use", true}}, false)));
        const SandboxRequest plain = m_sandbox.requests().last();
        QCOMPARE(plain.body, QByteArray("{\"id\":1,\"use\":true}"));
        QCOMPARE(plain.headerValues("content-type"), QList<QByteArray>{"text/plain; charset=utf-8"});
    }

    void headersGoOutAsListed()
    {
        const HeaderSet headers{
            {"User-Agent", "VeskVovaredu/1.1.1 test@vovaredu.example"}, {"Cookie", "auth=authcookie_x"}};
        awaitResult(
            HttpClient::send(HttpRequest::get(Address(m_sandbox.vrchatUrl()).path(u"/auth/user").url(), headers)));
        const SandboxRequest received = only();
        QCOMPARE(received.header("User-Agent"), QByteArray("VeskVovaredu/1.1.1 test@vovaredu.example"));
        QCOMPARE(received.headerValues("Cookie"), QList<QByteArray>{"auth=authcookie_x"});
        QVERIFY(!received.hasHeader("x-api-session"));
        QVERIFY(!received.hasHeader("Authorization"));
    }

    void formAndMultipartBodies()
    {
        const QUrl verify = Address(m_sandbox.vrchatUrl())
                                .path(u"/auth/twofactorauth/")
                                .segment(QStringLiteral("emailotp"))
                                .path(u"/verify")
                                .url();
        awaitResult(
            HttpClient::send(HttpRequest::post(verify).formBody(QStringLiteral("code"), QStringLiteral("123456"))));
        SandboxRequest received = only();
        QCOMPARE(received.body, QByteArray("code=123456"));
        QCOMPARE(received.header("content-type"), QByteArray("application/x-www-form-urlencoded; charset=utf-8"));

        QVERIFY(m_sandbox.clearRequests());
        const QByteArray png("\x89PNG\r\n\x1a\nfake", 12);
        awaitResult(HttpClient::send(HttpRequest::post(service(u"/portal/upload/thumbnail/101"))
                                         .fileBody(QStringLiteral("thumbnail"), QStringLiteral("thumbnail.png"),
                                             QStringLiteral("image/png"), png)));
        received = only();
        QVERIFY2(received.header("content-type").startsWith("multipart/form-data; boundary="),
            received.header("content-type"));
        QVERIFY(received.body.contains("name=\"thumbnail\"; filename=\"thumbnail.png\""));
        QVERIFY(received.body.contains(png));
    }

    void decodingByCharset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<QString>("version");
        QTest::newRow("JSON without charset is ISO-8859-1")
            << QByteArray("application/json") << QByteArray("{\"version\":\"1.1.1-\xE4\"}") << true
            << QString::fromUtf8("1.1.1-ä");
        QTest::newRow("UTF-8") << QByteArray("application/json; charset=utf-8")
                               << QByteArray("{\"version\":\"1.1.1-\xC3\xA4\"}") << true
                               << QString::fromUtf8("1.1.1-ä");
        QTest::newRow("invalid UTF-8") << QByteArray("application/json; charset=utf-8")
                                       << QByteArray("{\"version\":\"1.1.1-\xE4\"}") << false << QString();
    }
    void decodingByCharset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QFETCH(QString, version);
        fault({{"target", "/version"}, {"status", 200}, {"body_base64", bytes.toBase64().toStdString()},
            {"content_type", contentType.toStdString()}});
        const HttpResponse answer = awaitResult(HttpClient::send(HttpRequest::get(service(u"/version"))));
        QCOMPARE(answer.body, bytes);
        if (decodes)
            QCOMPARE(QString::fromStdString(answer.json()["version"].get<std::string>()), version);
        else
            QVERIFY_THROWS_EXCEPTION(DecodeError, answer.json());
    }

    void repeatedSetCookieIsJoined()
    {
        fault({{"target", "/api/1/auth/user"}, {"status", 200}, {"body", "{}"}, {"content_type", "application/json"},
            {"headers",
                Json::array({Json::array({"Set-Cookie", "auth=authcookie_1; Path=/; HttpOnly"}),
                    Json::array(
                        {"Set-Cookie", "twoFactorAuth=tfa_2; Expires=Mon, 01 Jan 2035 00:00:00 GMT; Path=/"})})}});
        const HttpResponse answer
            = awaitResult(HttpClient::send(HttpRequest::get(Address(m_sandbox.vrchatUrl()).path(u"/auth/user").url())));
        QCOMPARE(answer.header("set-cookie").value_or(QByteArray()),
            QByteArray("auth=authcookie_1; Path=/; HttpOnly,twoFactorAuth=tfa_2; Expires=Mon, 01 Jan 2035 00:00:00 "
                       "GMT; Path=/"));

        // No cookie jar: the next request carries no cookie of its own.
        awaitResult(HttpClient::send(HttpRequest::get(Address(m_sandbox.vrchatUrl()).path(u"/auth/user").url())));
        QVERIFY(!m_sandbox.requests().last().hasHeader("Cookie"));
    }

    void transportFailureThrows()
    {
        fault({{"target", "/version"}, {"drop", true}});
        QVERIFY_THROWS_EXCEPTION(TransportError, awaitResult(HttpClient::send(HttpRequest::get(service(u"/version")))));

        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        const quint16 port = closed.serverPort();
        closed.close();
        const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1/version").arg(port));
        QVERIFY_THROWS_EXCEPTION(TransportError, awaitResult(HttpClient::send(HttpRequest::get(nowhere))));
    }

    // A connection that closes without an answer ends the request: nothing
    // is sent a second time, whatever the method or body.
    void eachRequestGoesOutOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("body");
        enum { none, json, empty, file };
        QTest::newRow("GET") << QByteArray("GET") << "/version" << int(none);
        QTest::newRow("POST with JSON") << QByteArray("POST") << "/redeem/AURORA-0005-FREE" << int(json);
        QTest::newRow("POST, empty JSON body") << QByteArray("POST") << "/redeem/AURORA-0005-FREE" << int(empty);
        QTest::newRow("POST without body") << QByteArray("POST") << "/redeem/AURORA-0005-FREE" << int(none);
        QTest::newRow("multipart POST") << QByteArray("POST") << "/avatar/101/thumbnail" << int(file);
        QTest::newRow("PUT") << QByteArray("PUT") << "/avatar/101" << int(json);
    }
    void eachRequestGoesOutOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(int, body);
        // A connection already used, as when Qt keeps one alive.
        QCOMPARE(awaitResult(HttpClient::send(HttpRequest::get(service(u"/version")))).status, 200);
        QVERIFY(m_sandbox.clearRequests());
        fault({{"target", path.toStdString()}, {"drop", true}});

        HttpRequest request = HttpRequest::get(service(path));
        request.method = method;
        if (body == 1)
            request.jsonBody(Json{{"id", 101}});
        else if (body == 2)
            request.emptyJsonBody();
        else if (body == 3)
            request.fileBody(QStringLiteral("thumbnail"), QStringLiteral("t.png"), QStringLiteral("image/png"),
                QByteArray(64 * 1024, 'p'));
        try {
            awaitResult(HttpClient::send(request));
            QFAIL("a dropped connection must end the request");
        } catch (const TransportError &error) {
            QVERIFY2(!error.logText().contains(QStringLiteral("Unknown error")), qPrintable(error.logText()));
        }
        const auto received = m_sandbox.requests();
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().method, method);

        // The next request goes out as usual.
        QCOMPARE(awaitResult(HttpClient::send(HttpRequest::get(service(u"/version")))).status, 200);
        QCOMPARE(m_sandbox.requests().size(), 2);
    }

    // A server that takes the request and never answers ends the request
    // once nothing has come for the request's inactivity time, with the
    // same error as a lost connection; an answer that does come in time
    // is read as usual.
    void silentServerEndsTheRequest()
    {
        fault({{"target", "/version"}, {"stall_ms", 4000}, {"status", 200}, {"body", "{}"}});
        HttpRequest request = HttpRequest::get(service(u"/version"));
        request.inactivity = std::chrono::milliseconds(300);
        try {
            awaitResult(HttpClient::send(request));
            QFAIL("a silent server must end the request");
        } catch (const TransportError &error) {
            QCOMPARE(error.kind(), UserError::Kind::Unreachable);
            QVERIFY2(error.logText().contains(QStringLiteral("nothing came")), qPrintable(error.logText()));
        }

        fault({{"target", "/version"}, {"stall_ms", 100}, {"status", 200}, {"body", "{}"}});
        request.inactivity = std::chrono::milliseconds(3000);
        QCOMPARE(awaitResult(HttpClient::send(request)).status, 200);
    }

    // An answer larger than the request allows is not read into memory; by
    // default a request reads at most 4 MiB.
    void oversizedAnswerIsRefused_data()
    {
        QTest::addColumn<int>("bodyKiB");
        QTest::addColumn<qint64>("limit"); // 0: the default
        QTest::addColumn<bool>("refused");
        QTest::newRow("3 MiB, default limit") << 3 * 1024 << qint64(0) << false;
        QTest::newRow("5 MiB, default limit") << 5 * 1024 << qint64(0) << true;
        QTest::newRow("1 MiB over a 64 KiB limit") << 1024 << qint64(64 * 1024) << true;
    }
    void oversizedAnswerIsRefused()
    {
        QFETCH(int, bodyKiB);
        QFETCH(qint64, limit);
        QFETCH(bool, refused);
        const std::string big(std::size_t(bodyKiB) * 1024, 'x');
        fault({{"target", "/version"}, {"status", 200}, {"body", big}});
        HttpRequest request = HttpRequest::get(service(u"/version"));
        if (limit > 0)
            request.maxAnswerBytes = limit;
        if (refused)
            QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, awaitResult(HttpClient::send(request)));
        else
            QCOMPARE(awaitResult(HttpClient::send(request)).body.size(), qsizetype(big.size()));
    }

    // A body without end is refused as its pieces arrive: the client holds no
    // more than the bound, however fast the server goes on sending.
    void endlessBodyIsRefusedWithinTheBound_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<qint64>("limit"); // 0: the default
        QTest::newRow("no length, default bound")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n") << qint64(0);
        QTest::newRow("no length, 64 KiB bound") << QByteArray("HTTP/1.1 200 OK\r\n") << qint64(64 * 1024);
        QTest::newRow("a failed status, no length")
            << QByteArray("HTTP/1.1 500 Internal Server Error\r\n") << qint64(0);
        QTest::newRow("a length within the bound, then more")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 1024\r\nConnection: close\r\n") << qint64(0);
    }
    void endlessBodyIsRefusedWithinTheBound()
    {
        QFETCH(QByteArray, head);
        QFETCH(qint64, limit);
        MisbehavingServer server;
        QVERIFY(server.start());
        server.answer("/endless", {head, -1});
        HttpRequest request = HttpRequest::get(QUrl(QString::fromLatin1(server.url("/endless"))));
        if (limit > 0)
            request.maxAnswerBytes = limit;
        const bool lengthWithin = head.contains("Content-Length: 1024");
        if (lengthWithin) {
            // Qt reads what was announced and no further.
            const HttpResponse answer = awaitResult(HttpClient::send(request));
            QCOMPARE(answer.body.size(), 1024);
        } else {
            QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, awaitResult(HttpClient::send(request)));
        }
#ifndef Q_OS_WIN
        // Under Wine the server learns of the client's close late and holds
        // more than the system's own buffers: what it sent tells nothing there.
        QTRY_COMPARE(server.closedConnections(), 1);
        QVERIFY2(server.bodyBytesSent() <= MisbehavingServer::mostSentWithin(request.maxAnswerBytes),
            qPrintable(QStringLiteral("%1 bytes sent, at most %2 expected")
                           .arg(server.bodyBytesSent())
                           .arg(MisbehavingServer::mostSentWithin(request.maxAnswerBytes))));
#endif
    }

    // A length above the bound is refused as soon as it is announced: no byte
    // of the body is waited for.
    void announcedLengthAboveTheBoundIsRefused_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::addColumn<qint64>("limit"); // 0: the default
        QTest::newRow("4 GiB, default bound") << QByteArray("4294967296") << qint64(0);
        QTest::newRow("one byte over the default bound")
            << QByteArray::number(HttpRequest::defaultMaxAnswerBytes + 1) << qint64(0);
        QTest::newRow("one byte over a 64 KiB bound") << QByteArray::number(64 * 1024 + 1) << qint64(64 * 1024);
    }
    void announcedLengthAboveTheBoundIsRefused()
    {
        QFETCH(QByteArray, length);
        QFETCH(qint64, limit);
        MisbehavingServer server;
        QVERIFY(server.start());
        // The head alone, and then nothing for longer than the request waits.
        server.answer("/announced", {"HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\n", 0, "x", true});
        HttpRequest request = HttpRequest::get(QUrl(QString::fromLatin1(server.url("/announced"))));
        if (limit > 0)
            request.maxAnswerBytes = limit;
        // Far longer than the test runs: only the refusal can end the request.
        request.inactivity = std::chrono::minutes(10);
        auto sending = HttpClient::send(request);
        QTRY_VERIFY_WITH_TIMEOUT(sending.isReady(), 20000);
        QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, awaitResult(std::move(sending)));

        QBuffer sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        auto downloading = HttpClient::download(request, sink);
        QTRY_VERIFY_WITH_TIMEOUT(downloading.isReady(), 20000);
        QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, awaitResult(std::move(downloading)));
        QCOMPARE(sink.size(), 0);
        QCOMPARE(server.requested().size(), 2);
    }

    // A download hands its sink nothing past the bound: the piece that would
    // cross it is refused, not written.
    void downloadKeepsTheSinkWithinTheBound_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::newRow("64 KiB") << qint64(64 * 1024);
        QTest::newRow("1 MiB and a byte") << qint64(1024 * 1024 + 1);
        QTest::newRow("the default") << HttpRequest::defaultMaxAnswerBytes;
    }
    void downloadKeepsTheSinkWithinTheBound()
    {
        QFETCH(qint64, limit);
        MisbehavingServer server;
        QVERIFY(server.start());
        server.answer("/package", {"HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n", -1});
        HttpRequest request = HttpRequest::get(QUrl(QString::fromLatin1(server.url("/package"))));
        request.maxAnswerBytes = limit;
        QBuffer sink;
        QVERIFY(sink.open(QIODevice::WriteOnly));
        QVERIFY_THROWS_EXCEPTION(AnswerTooLargeError, awaitResult(HttpClient::download(request, sink)));
        QVERIFY2(sink.size() <= limit, qPrintable(QString::number(sink.size())));
#ifndef Q_OS_WIN
        // As above: under Wine the server's count tells nothing.
        QTRY_COMPARE(server.closedConnections(), 1);
        QVERIFY(server.bodyBytesSent() <= MisbehavingServer::mostSentWithin(limit));
#endif
    }

    // A body that comes in many pieces is kept whole and in order, with room
    // behind it for the parser of large lists, which reads a little past the
    // end and otherwise needs a copy of the whole answer.
    void largeAnswerArrivesWholeWithRoomBehindIt()
    {
        std::string big(std::size_t(3) * 1024 * 1024 + 17, ' ');
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = i % 101 == 100 ? '\n' : char('a' + (i * 7 + i / 4096) % 26);
        fault({{"target", "/version"}, {"status", 200}, {"body", big}});
        const HttpResponse answer = awaitResult(HttpClient::send(HttpRequest::get(service(u"/version"))));
        QCOMPARE(answer.body.size(), qsizetype(big.size()));
        QVERIFY(answer.body == QByteArrayView(big.data(), qsizetype(big.size())));
        QVERIFY(answer.body.capacity() - answer.body.size() >= HttpResponse::bodyReadAhead);
    }

    // A line break in a header value would add header lines of its own:
    // nothing is sent.
    void headerWithALineBreakIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("CR LF") << "a\r\nX-Injected: 1";
        QTest::newRow("LF") << "a\nX-Injected: 1";
        QTest::newRow("CR") << "a\rX-Injected: 1";
    }
    void headerWithALineBreakIsRefused()
    {
        QFETCH(QString, value);
        QVERIFY(m_sandbox.clearRequests());
        const HttpRequest request = HttpRequest::get(service(u"/version"), {{QStringLiteral("x-api-session"), value}});
        QVERIFY_THROWS_EXCEPTION(HeaderValueError, awaitResult(HttpClient::send(request)));
        QTest::qWait(100);
        QVERIFY(m_sandbox.requests().isEmpty());
    }

    void malformedAnswerThrows()
    {
        fault(
            {{"target", "/discover"}, {"status", 200}, {"body", "[{\"id\":1,"}, {"content_type", "application/json"}});
        const HttpResponse answer = awaitResult(HttpClient::send(HttpRequest::get(service(u"/discover"))));
        QVERIFY(answer.ok());
        QVERIFY_THROWS_EXCEPTION(JsonError, answer.json());
    }
};

QTEST_GUILESS_MAIN(TestNetRequestRulesHttp)
#include "tst_net_request_rules_http.moc"
