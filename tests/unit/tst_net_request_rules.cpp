#include "address.h"
#include "http_request.h"
#include "http_response.h"
#include "json_fields.h"
#include "net_errors.h"

#include <QTest>

#include <limits>

using Json = nlohmann::ordered_json;

// The parts of the request rules that need no server: address composition,
// bodies, header joining, decoding and strict JSON reading. The same rules
// over real HTTP are tested against the stand-in servers.
class TestNetRequestRules : public QObject {
    Q_OBJECT

private slots:
    void segmentIsEncodedAsOne_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("encoded");
        QTest::newRow("plain") << "AB12-cd_3.x~" << QByteArray("AB12-cd_3.x~");
        QTest::newRow("slash") << "a/b" << QByteArray("a%2Fb");
        QTest::newRow("query") << "a?x=1" << QByteArray("a%3Fx%3D1");
        QTest::newRow("fragment") << "a#b" << QByteArray("a%23b");
        QTest::newRow("ampersand") << "a&b" << QByteArray("a%26b");
        QTest::newRow("percent") << "100%" << QByteArray("100%25");
        QTest::newRow("blank") << "a b" << QByteArray("a%20b");
        QTest::newRow("non-ASCII") << QString::fromUtf8("ä") << QByteArray("%C3%A4");
        QTest::newRow("three dots") << "..." << QByteArray("...");
        QTest::newRow("dot first") << ".a" << QByteArray(".a");
    }
    void segmentIsEncodedAsOne()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, encoded);
        const Address address
            = std::move(Address(QUrl(QStringLiteral("https://api.example.org"))).path(u"/redeem/").segment(value));
        QCOMPARE(address.encoded(), QByteArray("https://api.example.org/redeem/") + encoded);
        // The URL the client sends keeps the encoding intact.
        QCOMPARE(address.url().toEncoded(), address.encoded());
    }

    // Encoding cannot keep these from moving the path: refused.
    void pathChangingSegmentsAreRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
    }
    void pathChangingSegmentsAreRefused()
    {
        QFETCH(QString, value);
        Address address(QUrl(QStringLiteral("https://api.example.org")));
        address.path(u"/redeem/");
        QVERIFY_THROWS_EXCEPTION(PathSegmentError, address.segment(value));
    }

    // Qt 6.4 sends "/a/.z/b" as "/a//b": a value that Qt's normalisation
    // would drop is refused once more path follows it; at the end it stays.
    void segmentsDroppedOnTheWayOutAreRefused()
    {
        const QUrl base(QStringLiteral("https://api.example.org"));
        for (const QString &value : {QStringLiteral(".z"), QStringLiteral(".-"), QString::fromUtf8(".ä")}) {
            Address start(base);
            start.path(u"/code/upload/").segment(value).path(u"/start");
            QVERIFY_THROWS_EXCEPTION(PathSegmentError, start.url());
            const QUrl last = Address(base).path(u"/redeem/").segment(value).url();
            QCOMPARE(QUrl::fromPercentEncoding(last.path(QUrl::FullyEncoded).mid(8).toUtf8()), value);
        }
        // Longer values that begin with a dot go out as they are.
        const QUrl longer = Address(base).path(u"/code/upload/").segment(QStringLiteral(".zz")).path(u"/start").url();
        QCOMPARE(longer.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::NormalizePathSegments),
            QByteArray("/code/upload/.zz/start"));
    }

    void queryValuesAndFlags()
    {
        Address address(QUrl(QStringLiteral("http://127.0.0.1:9/api/1")));
        address.path(u"/file/").segment(QStringLiteral("file_1")).path(u"/1/file/start").query(u"partNumber", 3);
        QCOMPARE(address.encoded(), QByteArray("http://127.0.0.1:9/api/1/file/file_1/1/file/start?partNumber=3"));

        Address account(QUrl(QStringLiteral("https://api.example.org")));
        account.path(u"/account").query(u"session", QStringLiteral("a&b=c#d"));
        QCOMPARE(account.encoded(), QByteArray("https://api.example.org/account?session=a%26b%3Dc%23d"));
        QCOMPARE(account.url().query(QUrl::FullyEncoded), QStringLiteral("session=a%26b%3Dc%23d"));

        Address discover(QUrl(QStringLiteral("https://api.example.org")));
        discover.path(u"/discover").flag(u"random");
        QCOMPARE(discover.encoded(), QByteArray("https://api.example.org/discover?random"));
    }

    void bodies()
    {
        Json document;
        document["zeta"] = 1;
        document["alpha"] = "ä";
        document["mid"] = true;
        auto json = HttpRequest::post(QUrl(QStringLiteral("https://x.example"))).jsonBody(document);
        QCOMPARE(json.body, QByteArray("{\"zeta\":1,\"alpha\":\"\xC3\xA4\",\"mid\":true}"));
        QCOMPARE(json.headers.last().second, QStringLiteral("application/json; charset=utf-8"));

        auto text = HttpRequest::post(QUrl(QStringLiteral("https://x.example"))).jsonBody(document, false);
        QCOMPARE(text.headers.last().second, QStringLiteral("text/plain; charset=utf-8"));

        auto empty = HttpRequest::post(QUrl(QStringLiteral("https://x.example"))).emptyJsonBody();
        QCOMPARE(empty.bodyKind, HttpRequest::BodyKind::Bytes);
        QVERIFY(empty.body.isEmpty());
        QCOMPARE(empty.headers, (HeaderSet{{"Content-Type", "application/json"}}));

        auto form = HttpRequest::post(QUrl(QStringLiteral("https://x.example")))
                        .formBody(QStringLiteral("code"), QStringLiteral("12 3&4=5+"));
        QCOMPARE(form.body, QByteArray("code=12+3%264%3D5%2B"));
        QCOMPARE(form.headers.last().second, QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    }

    void repeatedHeadersAreJoined()
    {
        const QList<QPair<QByteArray, QByteArray>> fields{
            {"Set-Cookie", "auth=abc; Path=/; HttpOnly  "},
            {"Content-Type", "application/json"},
            {"set-cookie", "twoFactorAuth=def; Expires=Mon, 01 Jan 2030 00:00:00 GMT\t"},
        };
        const auto joined = HttpResponse::joinRepeated(fields);
        QCOMPARE(joined.size(), 2);
        QCOMPARE(joined[0].second,
            QByteArray("auth=abc; Path=/; HttpOnly,twoFactorAuth=def; Expires=Mon, 01 Jan 2030 00:00:00 GMT"));
        QCOMPARE(joined[1].second, QByteArray("application/json"));
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("text");
        QTest::newRow("no charset is ISO-8859-1")
            << QByteArray("application/json") << QByteArray("\"\xE4\"") << true << QString::fromUtf8("\"ä\"");
        QTest::newRow("no content type") << QByteArray() << QByteArray("\xC3\xA4") << true << QString::fromUtf8("Ã¤");
        QTest::newRow("utf-8") << QByteArray("application/json; charset=utf-8") << QByteArray("\xC3\xA4") << true
                               << QString::fromUtf8("ä");
        QTest::newRow("quoted charset") << QByteArray("text/plain; charset=\"UTF-8\"") << QByteArray("\xC3\xA4") << true
                                        << QString::fromUtf8("ä");
        QTest::newRow("unknown charset") << QByteArray("text/plain; charset=x-unknown-42") << QByteArray("\xE4") << true
                                         << QString::fromUtf8("ä");
        QTest::newRow("invalid utf-8") << QByteArray("application/json; charset=utf-8") << QByteArray("\"\xE4\x28\"")
                                       << false << QString();
        QTest::newRow("truncated utf-8") << QByteArray("application/json;charset=utf-8") << QByteArray("\"\xC3")
                                         << false << QString();
        QTest::newRow("utf-8 byte order mark is dropped")
            << QByteArray("application/json; charset=UTF-8") << QByteArray("\xEF\xBB\xBF[\"\xC3\xA4\"]") << true
            << QString::fromUtf8("[\"ä\"]");
        QTest::newRow("encoded surrogate")
            << QByteArray("application/json; charset=utf-8") << QByteArray("\"\xED\xA0\x80\"") << false << QString();
        QTest::newRow("overlong slash") << QByteArray("application/json; charset=utf-8") << QByteArray("\"\xC0\xAF\"")
                                        << false << QString();
        QTest::newRow("beyond U+10FFFF") << QByteArray("application/json; charset=utf-8")
                                         << QByteArray("\"\xF4\x90\x80\x80\"") << false << QString();
        QTest::newRow("noncharacter") << QByteArray("application/json; charset=utf-8") << QByteArray("\xEF\xBF\xBF")
                                      << true << QString(QChar(0xFFFF));
    }
    void decoding()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        QFETCH(QString, text);
        HttpResponse response;
        response.status = 200;
        if (!contentType.isEmpty())
            response.headers.append({"Content-Type", contentType});
        response.body = body;
        // The JSON text is the decoded text as UTF-8, whether or not the
        // body could be taken as it is.
        if (valid) {
            QCOMPARE(response.text(), text);
            QCOMPARE(response.jsonText(), text.toUtf8());
        } else {
            QVERIFY_THROWS_EXCEPTION(DecodeError, response.text());
            QVERIFY_THROWS_EXCEPTION(DecodeError, response.jsonText());
        }
    }

    void malformedJsonThrows()
    {
        HttpResponse response;
        response.status = 200;
        response.body = "{\"a\":";
        QVERIFY_THROWS_EXCEPTION(JsonError, response.json());
    }

    // Numbers the parser cannot hold, and integers beyond 64 signed bits,
    // end as our own errors rather than the parser's or a wrapped value.
    void numbersOutOfRange()
    {
        HttpResponse response;
        response.status = 200;
        response.body = R"({"n":1e400})";
        QVERIFY_THROWS_EXCEPTION(JsonError, response.json());

        const Json doc = Json::parse(
            R"({"max": 9223372036854775807, "min": -9223372036854775808, "over": 9223372036854775808, "top": 18446744073709551615})");
        QCOMPARE(JsonFields::integer(doc, "max"), std::numeric_limits<qint64>::max());
        QCOMPARE(JsonFields::integer(doc, "min"), std::numeric_limits<qint64>::min());
        QVERIFY_THROWS_EXCEPTION(KindError, JsonFields::integer(doc, "over"));
        QVERIFY_THROWS_EXCEPTION(KindError, JsonFields::integer(doc, "top"));
    }

    // Arrays and objects nested beyond any answer of ours are refused before
    // parsing: copying a parsed value recurses once per level, and 200 kB of
    // brackets would overflow the stack where an answer's part is copied.
    void deepNestingIsRefused()
    {
        HttpResponse response;
        response.status = 200;
        response.body = "[{\"a\":" + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]";
        QVERIFY_THROWS_EXCEPTION(JsonError, response.json());

        const QByteArray deepest
            = QByteArray(HttpResponse::maxNestingDepth, '[') + QByteArray(HttpResponse::maxNestingDepth, ']');
        response.body = deepest;
        QVERIFY(response.json().is_array());
        response.body = '{' + QByteArray("\"a\":") + deepest + '}';
        QVERIFY_THROWS_EXCEPTION(JsonError, response.json());

        // Brackets inside a text, escaped quotes included, are no nesting.
        const QByteArray brackets(1000, '[');
        response.body = "[\"\\\"" + brackets + "\"]";
        const Json doc = response.json();
        QCOMPARE(QString::fromStdString(doc.at(0).get<std::string>()), QString::fromLatin1('"' + brackets));
    }

    // The error of an answer that is not JSON names no part of the answer,
    // which may hold a token.
    void parseErrorQuotesNothing()
    {
        HttpResponse response;
        response.status = 200;
        response.body = R"({"session":"tok_secret_12345" x})";
        try {
            response.json();
            QFAIL("not JSON");
        } catch (const JsonError &error) {
            QVERIFY2(!error.logText().contains(QStringLiteral("secret")), qPrintable(error.logText()));
            QVERIFY(!error.userText().contains(QStringLiteral("secret")));
        }
    }

    void strictKinds()
    {
        const Json doc = Json::parse(R"({"id": 7, "size": 7.0, "name": "x", "used": false, "tags": ["a", 1]})");
        QCOMPARE(JsonFields::integer(doc, "id"), 7);
        QVERIFY_THROWS_EXCEPTION(KindError, JsonFields::integer(doc, "size"));
        QVERIFY_THROWS_EXCEPTION(KindError, JsonFields::string(doc, "id"));
        QVERIFY_THROWS_EXCEPTION(KindError, JsonFields::boolean(doc, "name"));
        QVERIFY_THROWS_EXCEPTION(KindError, JsonFields::stringList(doc, "tags"));
        try {
            JsonFields::string(doc, "missing");
            QFAIL("a missing key must throw");
        } catch (const KindError &error) {
            QVERIFY(error.message().contains(QStringLiteral("\"missing\"")));
        }
    }
};

QTEST_GUILESS_MAIN(TestNetRequestRules)
#include "tst_net_request_rules.moc"
