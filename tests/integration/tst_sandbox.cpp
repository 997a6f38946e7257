// The local stand-in servers, started as a real process and spoken to over
// real loopback HTTP: the addresses they print, the request log, faults,
// VRChat's sign-in rules, the relay into storage and the part finish checks,
// the CDN's thumbnails and the creator side.

#include "sandbox_process.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <limits>
#include <unordered_set>

using Json = nlohmann::ordered_json;
using HeaderPairs = QList<QPair<QByteArray, QByteArray>>;

namespace {

// Carries a name, a version and a contact, the shape that VRChat's side demands:
// refusesClientsWithoutContact() expects 403 without them and 401 with this text. vrchat() puts it
// on its requests, so the other tests get past that check.
const QByteArray kUserAgent = "VeskVovaredu/1.1.1+1 contact@vovaredu.example";

// The length comes from the view, so the text needs no closing NUL and may hold NUL bytes. The
// result is a copy and does not depend on the view's lifetime.
QByteArray bytes(std::string_view text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

// Decodes as UTF-8, which matters for constants such as demo::kSpecialFreeCode that hold letters
// outside ASCII.
QString qstr(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Encodes the UTF-8 bytes of "user:password" without escaping anything. A password may itself hold
// a colon, so the receiver has to split at the first one; signIn() has a row for that.
QByteArray basic(std::string_view user, std::string_view password)
{
    return "Basic " + (bytes(user) + ':' + bytes(password)).toBase64();
}

// Escapes everything but letters, digits and "-._~", so a slash inside the value becomes %2F and
// the value stays one path segment. Text outside ASCII is escaped byte by byte from its UTF-8
// form: "ä" gives %C3%A4.
QByteArray percent(std::string_view text)
{
    return QUrl::toPercentEncoding(qstr(text));
}

// A finished answer copied out of its QNetworkReply, so that tests can keep it after the reply
// object is gone. The status stays 0 when no HTTP status line arrived, as with a dropped
// connection; error then tells why.
struct Reply {
    int status = 0;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // Gives the first header whose name matches in any letter case. A missing header and one with
    // an empty value both come back empty.
    QByteArray header(QByteArrayView name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
    // Parses without exceptions: a body that is not JSON, an empty one included, gives a discarded
    // value. That value is neither object nor array, so callers that can meet a refusal test
    // is_object() before value(), which throws on anything but an object.
    Json json() const { return Json::parse(body.begin(), body.end(), nullptr, false); }
};

// A raw exchange over a socket of its own: for what QNetworkAccessManager
// would tidy up (missing User-Agent, repeated headers, exact bytes).
struct RawReply {
    QByteArray head;
    QByteArray body;
    bool closedWithoutAnswer = false;

    // "HTTP/1.1 " is nine characters long, so for "HTTP/1.1 404 Not Found" the three from index 9
    // are "404". An empty head or another protocol version gives 0.
    int status() const { return head.startsWith("HTTP/1.1 ") ? head.mid(9, 3).toInt() : 0; }
    // Returns whole lines, name included, in the order received and with repeats kept. The
    // comparison minds letter case, unlike Reply::header(), so tests also pin how the name is
    // spelled. The added colon keeps a longer name with the same beginning from matching.
    QList<QByteArray> headerLines(QByteArrayView name) const
    {
        QList<QByteArray> lines;
        for (const auto &line : head.split('\n')) {
            const QByteArray trimmed = line.trimmed();
            if (trimmed.startsWith(name.toByteArray() + ':'))
                lines.append(trimmed);
        }
        return lines;
    }
};

// Sends the bytes exactly as given and collects the answer until the other end closes. Requests
// therefore carry "Connection: close"; on a connection kept open, the call would last until its
// ten-second deadline. When connecting fails, the untouched reply comes back: status() is 0 and
// closedWithoutAnswer stays false, which tells it from a dropped request.
RawReply rawExchange(int port, const QByteArray &request)
{
    RawReply reply;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return reply;
    socket.write(request);
    socket.waitForBytesWritten(5000);
    QByteArray raw;
    QDeadlineTimer deadline(10000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        // A short wait keeps the loop returning to its deadline. The result is ignored because a
        // time-out here just means that nothing came in this tenth of a second.
        socket.waitForReadyRead(100);
        raw += socket.readAll();
    }
    // Picks up bytes that arrived together with the close, after which the loop condition no
    // longer holds.
    raw += socket.readAll();
    reply.closedWithoutAnswer = raw.isEmpty();
    // Without a blank line end is -1: left() then gives an empty head, so status() reads 0, and
    // the body stays empty as well. Otherwise the four bytes of the separator are skipped. The
    // body is left as sent, with no transfer coding undone.
    const qsizetype end = raw.indexOf("\r\n\r\n");
    reply.head = raw.left(end);
    reply.body = end < 0 ? QByteArray() : raw.mid(end + 4);
    return reply;
}

// The upload details give digests in base64, while storage answers with the same digest in hex as
// its entity tag. The 24 base64 characters stand for 16 bytes and become 32 hex digits:
// "1B2M2Y8AsgTpgAmY7PhCfg==", the MD5 of no data, gives "d41d8cd98f00b204e9800998ecf8427e".
QString md5HexOfBase64(const std::string &base64)
{
    return QString::fromLatin1(QByteArray::fromBase64(QByteArray::fromStdString(base64)).toHex());
}

} // namespace

// Qt Test runs the private slots in the order declared, calling init() before each test and before
// each row of a _data() table. One sandbox process serves the whole class, and init() puts it back
// to its seed, so a test may rely on the seeded accounts and codes and on an empty request log,
// but not on anything an earlier test did. The private helpers wrap the requests that several
// tests share.
class TestSandbox : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void printsItsAddresses();
    void listensOnLoopbackOnly();
    void recordsRawTarget_data();
    void recordsRawTarget();
    void recordsTargetAsQtSendsIt();
    void recordsHeadersAndBodyAsReceived();
    void faultsAnswerForTheirRequests_data();
    void faultsAnswerForTheirRequests();
    void faultRepeatsHeaders();
    void faultMatchesBodyText();
    void faultDropsConnection();
    void resetRestoresSeedAndClearsFaults();

    void refusesClientsWithoutContact_data();
    void refusesClientsWithoutContact();
    void signIn_data();
    void signIn();
    void emailSecondFactor();
    void authenticatorSecondFactor_data();
    void authenticatorSecondFactor();

    void serviceSessionAndRedemption();
    void relayMovesBytesAndFinishChecksThem();
    void relayReportsRefusedStorage();
    void multiplatformUploadEndToEnd();

    void cdnServesThumbnails();
    void thumbnailUpload_data();
    void thumbnailUpload();
    void creatorAccountListingsAndCodes();
    void bulkListingCodes();
    void discoveryEntries();
    void writesDataAndStopsCleanly();

private:
    Reply send(const QByteArray &method, const QUrl &url, const HeaderPairs &headers = {}, const QByteArray &body = {});
    Reply vrchat(
        const QByteArray &method, const QString &path, const HeaderPairs &extra = {}, const QByteArray &body = {});
    Reply service(
        const QByteArray &method, const QString &path, const HeaderPairs &headers = {}, const QByteArray &body = {});
    QUrl serviceUrl(const QByteArray &encodedPathAndQuery) const;
    // As the application sends it: one part "thumbnail", image/png, no file name.
    int postThumbnail(const QByteArray &token, int listingId, const QByteArray &png);

    // Signs a VRChat account in (second factor included) and registers it
    // with the service: the cookie text and the service token.
    struct Session {
        // The whole Set-Cookie text, attributes included, which is sent back unchanged as the
        // Cookie header.
        QByteArray cookie;
        // Goes out as x-api-session; stays empty when the service did not accept the registration.
        QByteArray token;
        // The sign-in answer itself; multiplatformUploadEndToEnd() takes the author's id and
        // display name from it.
        Json user;
    };
    Session signInAndRegister(std::string_view user, std::string_view password);
    // Signs demo-creator in: the creator token, empty when refused.
    QByteArray signInCreator();

    // One object's way as the application drives it: VRChat file, version,
    // part start, relay start/upload/finish, part finish. Gives the file id.
    QString uploadObject(const Session &session, const QString &avatarId, int uploadId, const Json &file,
        const Json &signature, const QByteArray &name, bool image, const QByteArray &type,
        const QByteArray &signatureType, bool last);

    // Started once in initTestCase() and shared by all tests. Being declared before m_network, it
    // is destroyed after it.
    SandboxProcess m_sandbox;
    QNetworkAccessManager m_network;
};

// A failure here makes Qt Test skip every test function, so none of them has to check that the
// process is running.
void TestSandbox::initTestCase()
{
    QVERIFY2(m_sandbox.start(), qPrintable(m_sandbox.errorString()));
}

// Tests compare exact log sizes and redeem seeded codes, so leftovers from the previous one would
// break them. When the reset fails, Qt Test does not run the test that follows.
void TestSandbox::init()
{
    QVERIFY(m_sandbox.reset());
}

// The one path for requests made through Qt, apart from postThumbnail(). It blocks until the
// answer is complete and hands back a copy. A body passed along with GET is not sent.
Reply TestSandbox::send(const QByteArray &method, const QUrl &url, const HeaderPairs &headers, const QByteArray &body)
{
    QNetworkRequest request(url);
    // No cookie jar of Qt's own: cookies go back only as the tests set them.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Each call has to reach the sandbox, because tests count the logged requests and look for
    // changes between two equal ones.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // setRawHeader() replaces an earlier value of the same name, so a later pair wins and a name
    // cannot be sent twice this way; rawExchange() is there for that.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    QNetworkReply *reply
        = method == "GET" ? m_network.get(request) : m_network.sendCustomRequest(request, method, body);
    // The wait runs the event loop, which the network reply needs to make progress. A time-out
    // only leaves a warning, and the comparisons in the calling test then fail on what is missing,
    // with status 0 if no answer had begun.
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        qWarning("request to %s timed out", qPrintable(url.toString()));
    Reply result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    // The caller of QNetworkAccessManager owns the reply. It is deleted from the event loop, after
    // everything needed has been copied out above.
    reply->deleteLater();
    return result;
}

QUrl TestSandbox::serviceUrl(const QByteArray &encodedPathAndQuery) const
{
    // For paths that already carry their percent escapes. Strict parsing takes them as written and
    // yields an invalid URL for malformed input instead of repairing it, whereas service() hands
    // plain text to QUrl's tolerant parser.
    return QUrl::fromEncoded(m_sandbox.serviceUrl().toEncoded() + encodedPathAndQuery, QUrl::StrictMode);
}

// Returns the HTTP status alone, or 0 when no answer came. The size and format of the picture are
// not looked at here, so that thumbnailUpload() can send unsuitable ones.
int TestSandbox::postThumbnail(const QByteArray &token, int listingId, const QByteArray &png)
{
    auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/png"));
    part.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"thumbnail\""));
    part.setBody(png);
    multipart->append(part);
    QNetworkRequest request(
        QUrl(m_sandbox.serviceUrl().toString() + QStringLiteral("/portal/upload/thumbnail/%1").arg(listingId)));
    request.setRawHeader("x-api-session", token);
    QNetworkReply *reply = m_network.post(request, multipart);
    // The multipart object has to live as long as the request that reads from it. As a child of
    // the reply it goes away with the deleteLater() below.
    multipart->setParent(reply);
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 20000))
        qWarning("thumbnail upload timed out");
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

// Adds the contact that VRChat's side asks for. The base address already ends in /api/1, so paths
// start after it. A User-Agent in extra would come later in the list and replace this one.
Reply TestSandbox::vrchat(
    const QByteArray &method, const QString &path, const HeaderPairs &extra, const QByteArray &body)
{
    HeaderPairs headers{{"User-Agent", kUserAgent}};
    headers += extra;
    return send(method, QUrl(m_sandbox.vrchatUrl().toString() + path), headers, body);
}

// Adds no headers of its own, so a test that leaves out x-api-session is a test without a session.
Reply TestSandbox::service(
    const QByteArray &method, const QString &path, const HeaderPairs &headers, const QByteArray &body)
{
    return send(method, QUrl(m_sandbox.serviceUrl().toString() + path), headers, body);
}

// Makes two requests: a sign-in with credentials, then the registration of the user it returned.
// No second-factor code is posted, so callers pass accounts that sign in directly. Nothing is
// asserted here: a refused registration shows as an empty token, which tests can check before
// going on.
TestSandbox::Session TestSandbox::signInAndRegister(std::string_view user, std::string_view password)
{
    Session session;
    const Reply signIn = vrchat("GET", QStringLiteral("/auth/user"), {{"Authorization", basic(user, password)}});
    session.cookie = signIn.header("Set-Cookie");
    session.user = signIn.json();
    // The registration repeats id, username and display name from the sign-in answer. A key
    // missing there turns into an empty string.
    const Json body{{"id", session.user.value("id", "")}, {"username", session.user.value("username", "")},
        {"displayName", session.user.value("displayName", "")}};
    const Reply registered = service("POST", QStringLiteral("/session"),
        {{"Content-Type", "application/json; charset=utf-8"}}, QByteArray::fromStdString(body.dump()));
    const Json answer = registered.json();
    if (registered.status == 200 && answer.is_object())
        session.token = QByteArray::fromStdString(answer.value("session", ""));
    return session;
}

QByteArray TestSandbox::signInCreator()
{
    const Reply login = service("POST", QStringLiteral("/login"), {{"Content-Type", "application/json; charset=utf-8"}},
        QByteArray::fromStdString(
            Json{{"username", demo::kCreatorUsername}, {"password", demo::kCreatorPassword}}.dump()));
    const Json account = login.json();
    // Both checks come before value(), which throws on anything but an object; a refusal may have
    // any body.
    if (login.status != 200 || !account.is_object())
        return {};
    return QByteArray::fromStdString(account.value("session", ""));
}

// Carries one file and its signature through all steps and stops at the first refusal of VRChat's
// side with an empty id, which callers check. image picks the picture's variant: another MIME
// type, no part number and no entity tags at the finish. last marks the final object of an upload
// and tells the service that the code is used up.
QString TestSandbox::uploadObject(const Session &session, const QString &avatarId, int uploadId, const Json &file,
    const Json &signature, const QByteArray &name, bool image, const QByteArray &type, const QByteArray &signatureType,
    bool last)
{
    const HeaderPairs json{{"Cookie", session.cookie}, {"Content-Type", "application/json; charset=utf-8"}};
    const HeaderPairs cookie{{"Cookie", session.cookie}};
    const HeaderPairs relayHeaders{
        {"Content-Type", "application/json; charset=utf-8"}, {"x-api-session", session.token}};
    const Json created{{"name", name.toStdString()}, {"mimeType", image ? "image/png" : "application/x-avatar"},
        {"extension", image ? ".png" : ".vrca"}};
    const Reply fileReply = vrchat("POST", QStringLiteral("/file"), json, QByteArray::fromStdString(created.dump()));
    if (fileReply.status != 200)
        return {};
    const QString fileId = QString::fromStdString(fileReply.json().value("id", ""));
    // Sizes and base64 digests are passed on just as the upload details gave them. The finish
    // later compares the stored bytes with these values, so a mismatch shows only there.
    const Json version{{"signatureMd5", signature["md5"]}, {"signatureSizeInBytes", signature["size"]},
        {"fileMd5", file["md5"]}, {"fileSizeInBytes", file["size"]}};
    if (vrchat("POST", QStringLiteral("/file/") + fileId, json, QByteArray::fromStdString(version.dump())).status
        != 200)
        return {};

    // One start, relay and finish round, run first for the file and then for its signature. The
    // "1" in the paths is the version, the first one made on a new file. It gives true when
    // VRChat's side accepts the finish.
    const auto transfer = [&](const QString &part, const QByteArray &relayType, bool lastTransfer, bool multipart) {
        // Bundles go up as numbered parts, here a single part 1; pictures and signatures go up
        // whole and take no part number.
        const QString query = multipart ? QStringLiteral("?partNumber=1") : QString();
        const Reply start = vrchat("PUT", QStringLiteral("/file/%1/1/%2/start%3").arg(fileId, part, query), cookie);
        const std::string url = start.json().value("url", "");
        const auto relay = [&](const Json &body) {
            return service(
                "POST", QStringLiteral("/upload/") + avatarId, relayHeaders, QByteArray::fromStdString(body.dump()));
        };
        // The relay wants a start before each upload; without one it answers 409, as
        // relayMovesBytesAndFinishChecksThem() shows.
        relay(Json{{"method", "start"}});
        const Reply pushed = relay(Json{{"method", "upload"}, {"url", url}, {"type", relayType.toStdString()}});
        Json finish{{"method", "finish"}};
        // Sent with the last object's signature alone. Were it sent earlier, the code would be
        // marked used while objects are still to come.
        if (lastTransfer) {
            finish["remove"] = true;
            finish["upload_id"] = uploadId;
        }
        relay(finish);
        // A failed relay leaves the tag empty. For a bundle the finish below then names a tag that
        // storage does not hold, and is refused.
        const std::string etag = pushed.json().is_object() ? pushed.json()["upload"].value("etag", "") : "";
        // Pictures and their signatures are finished without a body. Both transfers of a bundle,
        // the signature too, name the tag: {"etags":["\"<md5 in hex>\""]}.
        const QByteArray body
            = image ? QByteArray() : QByteArray::fromStdString(Json{{"etags", Json::array({etag})}}.dump());
        return vrchat("PUT", QStringLiteral("/file/%1/1/%2/finish").arg(fileId, part), json, body).status == 200;
    };
    // The order counts: the signature is not attempted after a failed file, and last reaches only
    // the signature, which is the closing transfer of the object.
    if (!transfer(QStringLiteral("file"), type, false, !image)
        || !transfer(QStringLiteral("signature"), signatureType, last, false))
        return {};
    return fileId;
}

void TestSandbox::printsItsAddresses()
{
    // The whole output is compared, so an extra line or another order fails too. The three
    // addresses differ in their path alone, as one process on one port plays all the servers.
    const QList<QByteArray> lines = m_sandbox.printedLines();
    const QByteArray base = "http://127.0.0.1:" + QByteArray::number(m_sandbox.port());
    QCOMPARE(lines,
        (QList<QByteArray>{"VESK_SERVICE_API_URL=" + base, "VESK_VRCHAT_API_URL=" + base + "/api/1",
            "VESK_THUMBNAIL_CDN_URL=" + base + "/cdn"}));
    QVERIFY(m_sandbox.port() > 0 && m_sandbox.port() < 65536);
    // Shows that the printed address is already being served and not merely announced.
    QCOMPARE(service("GET", QStringLiteral("/version")).status, 200);
}

void TestSandbox::listensOnLoopbackOnly()
{
    // Bound to 127.0.0.1 itself, not to every address: another loopback
    // address of the same machine finds nothing listening.
    QTcpSocket other;
    other.connectToHost(QStringLiteral("127.0.0.2"), quint16(m_sandbox.port()));
    QVERIFY(!other.waitForConnected(3000));
    // A refusal, unlike a time-out, says that the address was reached and had no listener there.
    QCOMPARE(other.error(), QAbstractSocket::ConnectionRefusedError);
}

void TestSandbox::recordsRawTarget_data()
{
    // The target goes on the wire as written and must come back from the log byte for byte; path
    // is the decoded form that the log keeps beside it, without the query.
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("path");

    // The constant reads "SP/EC?IA#L&ä-0008", four characters with a meaning in URLs and one
    // outside ASCII, so a wrong step of decoding or splitting changes what the server finds.
    const QString special = qstr(demo::kSpecialFreeCode);
    QTest::newRow("reserved characters in one segment") << QByteArray("/link/avatar/SP%2FEC%3FIA%23L%26%C3%A4-0008")
                                                        << 200 << QStringLiteral("/link/avatar/") + special;
    QTest::newRow("lower-case escapes stay lower case") << QByteArray("/link/avatar/SP%2fEC%3fIA%23L%26%c3%a4-0008")
                                                        << 200 << QStringLiteral("/link/avatar/") + special;
    // Decodes to the same path as the first row, yet the answer is 404 instead of 200. The server
    // has to split into segments before it decodes, and only the raw target tells the two requests
    // apart.
    QTest::newRow("an unencoded slash splits the code") << QByteArray("/link/avatar/SP/EC%3FIA%23L%26%C3%A4-0008")
                                                        << 404 << QStringLiteral("/link/avatar/SP/EC?IA#L&ä-0008");
    QTest::newRow("query value kept encoded")
        << QByteArray("/account?session=a%2Bb%26c%3D") << 401 << QStringLiteral("/account");
    // Reaches the redeem route even with nothing after the slash and is refused for the missing
    // session.
    QTest::newRow("empty code segment") << QByteArray("/redeem/") << 401 << QStringLiteral("/redeem/");
}

void TestSandbox::recordsRawTarget()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QString, path);

    const QByteArray method = target.startsWith("/redeem") ? "POST" : "GET";
    // Written to a socket by hand so that no URL class can normalise the target, such as the
    // lower-case escapes of the second row.
    const RawReply reply = rawExchange(m_sandbox.port(),
        method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
    QCOMPARE(reply.status(), status);

    const auto log = m_sandbox.requests();
    // Exactly one entry, since init() emptied the log and fetching it adds nothing.
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().method, method);
    QCOMPARE(log.first().target, target);
    QCOMPARE(log.first().path, path);
    // Only the rows with status 200 answer with link details. They must name the one special code,
    // whichever way its escapes were spelled.
    if (status == 200) {
        const Json answer = Json::parse(reply.body.toStdString());
        QCOMPARE(QString::fromStdString(answer["code"].get<std::string>()), qstr(demo::kSpecialFreeCode));
        QCOMPARE(answer["avatar"]["id"].get<int>(), demo::kMultiplatformListing);
    }
}

void TestSandbox::recordsTargetAsQtSendsIt()
{
    // The way the application composes the address: the code percent-encoded
    // as one segment.
    const QByteArray encoded = "/redeem/" + percent(demo::kSpecialFreeCode);
    // Pins what percent() makes of the code: the slash, question mark, hash and ampersand are
    // escaped, and "ä" as its two UTF-8 bytes, while the hyphen stays.
    QCOMPARE(encoded, QByteArray("/redeem/SP%2FEC%3FIA%23L%26%C3%A4-0008"));
    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    QVERIFY(!session.token.isEmpty());
    // Signing in sends requests of its own; clearing the log lets the count of one below stand for
    // the redemption alone.
    QVERIFY(m_sandbox.clearRequests());

    const Reply reply = send("POST", serviceUrl(encoded),
        {{"Content-Type", "application/json"}, {"x-api-session", session.token}}, QByteArray());
    QCOMPARE(reply.status, 200);
    const auto log = m_sandbox.requests();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().target, encoded);
    QCOMPARE(log.first().header("Content-Type"), QByteArray("application/json"));
    // Qt announces an empty POST body with a length of 0 rather than leaving the header out.
    QCOMPARE(log.first().header("Content-Length"), QByteArray("0"));
    QVERIFY(log.first().body.isEmpty());
}

void TestSandbox::recordsHeadersAndBodyAsReceived()
{
    // The length is given because the text starts with a NUL byte, at which a plain conversion
    // would stop. Fourteen is the thirteen bytes written out plus the literal's closing NUL, so
    // the body begins and ends with a zero byte. A change to the text needs the number changed
    // with it.
    const QByteArray body("\x00\xff{\"a\":1}\r\n\xc3\xa4", 14);
    const QByteArray request
        = "POST /discover?x=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nx-lower: one\r\nX-Dup: first\r\nX-DUP: second\r\n"
          "Content-Type: application/octet-stream\r\nContent-Length: "
        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    // The answer does not matter here, only what the log holds afterwards.
    rawExchange(m_sandbox.port(), request);
    QVERIFY(m_sandbox.state().is_object()); // a control request: never logged

    const auto log = m_sandbox.requests();
    QCOMPARE(log.size(), 1);
    // The log has to keep the order, the letter case and both lines of a repeated header; merging
    // X-Dup with X-DUP would fail the comparison. The lookup by "x-dup" below finds the two
    // regardless of case.
    const HeaderPairs expected{{"Host", "127.0.0.1"}, {"x-lower", "one"}, {"X-Dup", "first"}, {"X-DUP", "second"},
        {"Content-Type", "application/octet-stream"}, {"Content-Length", QByteArray::number(body.size())},
        {"Connection", "close"}};
    QCOMPARE(log.first().headers, expected);
    QCOMPARE(log.first().headerValues("x-dup"), (QList<QByteArray>{"first", "second"}));
    QCOMPARE(log.first().body, body);
    QCOMPARE(log.first().target, QByteArray("/discover?x=1"));

    // A POST without any length has no body; it is answered at once rather
    // than after a read time-out.
    QElapsedTimer timer;
    timer.start();
    const RawReply bare
        = rawExchange(m_sandbox.port(), "POST /codes HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(bare.status(), 401);
    // Four seconds lie well under the ten that rawExchange() would wait, so this fails for a
    // server that sits waiting for body bytes, even if it answers in the end.
    QVERIFY2(timer.elapsed() < 4000, "the sandbox waited for a body that HTTP says is not there");
    QCOMPARE(m_sandbox.requests().size(), 2);
    QVERIFY(m_sandbox.requests().last().body.isEmpty());

    QVERIFY(m_sandbox.clearRequests());
    QVERIFY(m_sandbox.requests().isEmpty());
}

void TestSandbox::faultsAnswerForTheirRequests_data()
{
    QTest::addColumn<QByteArray>("fault");
    QTest::addColumn<QByteArray>("target");
    // One expected status for each request sent in turn; the length of the list is the number of
    // requests. 200 stands for the sandbox's ordinary answer.
    QTest::addColumn<QList<int>>("statuses");

    // times counts the matching requests: two are answered by the fault, and the third gets the
    // normal 200.
    QTest::newRow("exact, twice") << QByteArray(
        R"({"method":"GET","target":"/version","status":500,"body":"broken","times":2})")
                                  << QByteArray("/version") << QList<int>{500, 500, 200};
    // Shows the defaults: without a method the fault takes a GET as well, and without times it is
    // used up by one request.
    QTest::newRow("once by default") << QByteArray(R"({"target":"/version","status":201})") << QByteArray("/version")
                                     << QList<int>{201, 200};
    // Matching as a prefix lets "/discover" cover "/discover?random".
    QTest::newRow("prefix takes the query") << QByteArray(R"({"target":"/discover","match":"prefix","status":503})")
                                            << QByteArray("/discover?random") << QList<int>{503, 200};
    // The default comparison covers the whole target, query included, so this fault matches
    // neither request and both get 200.
    QTest::newRow("exact ignores another query") << QByteArray(R"({"target":"/discover","status":503})")
                                                 << QByteArray("/discover?random") << QList<int>{200, 200};
    QTest::newRow("other method untouched") << QByteArray(R"({"method":"POST","target":"/version","status":500})")
                                            << QByteArray("/version") << QList<int>{200, 200};
    // The fault's target is compared with its escapes in place, the same form in which the log
    // records it.
    QTest::newRow("raw target, not decoded")
        << QByteArray(R"({"target":"/link/avatar/SP%2FEC%3FIA%23L%26%C3%A4-0008","status":418})")
        << QByteArray("/link/avatar/SP%2FEC%3FIA%23L%26%C3%A4-0008") << QList<int>{418, 200};
}

void TestSandbox::faultsAnswerForTheirRequests()
{
    QFETCH(QByteArray, fault);
    QFETCH(QByteArray, target);
    QFETCH(QList<int>, statuses);

    // Parsed here as well, so that the loop can compare an answer with the body the fault asked
    // for.
    const Json installed = Json::parse(fault.toStdString());
    QVERIFY(m_sandbox.addFault(installed));
    for (int i = 0; i < statuses.size(); ++i) {
        const Reply reply = send("GET", serviceUrl(target));
        QCOMPARE(reply.status, statuses[i]);
        if (statuses[i] != 200 && installed.contains("body"))
            QCOMPARE(reply.body.toStdString(), installed["body"].get<std::string>());
    }
    // Requests answered by a fault are logged like the others, so none may be missing.
    QCOMPARE(m_sandbox.requests().size(), statuses.size());
}

void TestSandbox::faultMatchesBodyText()
{
    // The text is looked for in the raw body, quotes included, so "method":"upload" must appear
    // just as written, without spaces. The method and target have to match as well.
    QVERIFY(m_sandbox.addFault(
        Json{{"method", "POST"}, {"target", "/codes"}, {"status", 418}, {"body_contains", "\"method\":\"upload\""}}));
    // Another body passes by and leaves the fault in place for the one it names.
    QCOMPARE(send("POST", serviceUrl("/codes"), {}, R"({"method":"start"})").status, 401);
    QCOMPARE(send("POST", serviceUrl("/codes"), {}, R"({"method":"upload","url":"x"})").status, 418);
    // The fault was spent by the previous request, and the ordinary answer to a request without a
    // session is back.
    QCOMPARE(send("POST", serviceUrl("/codes"), {}, R"({"method":"upload","url":"x"})").status, 401);
}

void TestSandbox::faultRepeatsHeaders()
{
    // Headers are given as a list of pairs because a JSON object could not hold Set-Cookie twice.
    // The body is cut short on purpose: {"id":"x" lacks its closing brace and must go out
    // unchanged, which shows that fault bodies are not parsed.
    QVERIFY(m_sandbox.addFault(Json{{"method", "GET"}, {"target", "/api/1/auth/user"}, {"status", 200},
        {"body", "{\"id\":\"x\""}, {"content_type", "application/json"},
        {"headers", Json::array({Json::array({"Set-Cookie", "a=1; Path=/"}), Json::array({"Set-Cookie", "b=2"})})}}));
    // The request has no User-Agent and would normally earn a 403, so the 200 shows that faults
    // come before the contact check. The raw socket keeps the two Set-Cookie lines apart.
    const RawReply reply = rawExchange(
        m_sandbox.port(), "GET /api/1/auth/user HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(reply.status(), 200);
    QCOMPARE(reply.headerLines("Set-Cookie"), (QList<QByteArray>{"Set-Cookie: a=1; Path=/", "Set-Cookie: b=2"}));
    QCOMPARE(reply.headerLines("Content-Type"), QList<QByteArray>{"Content-Type: application/json"});
    QCOMPARE(reply.body, QByteArray("{\"id\":\"x\""));
}

void TestSandbox::faultDropsConnection()
{
    // Each matching request loses its connection without a byte of answer,
    // as many times as asked, then the sandbox answers again.
    QVERIFY(m_sandbox.addFault(Json{{"method", "POST"}, {"target", "/codes"}, {"drop", true}, {"times", 2}}));
    const QByteArray request
        = "POST /codes HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    QVERIFY(rawExchange(m_sandbox.port(), request).closedWithoutAnswer);
    QVERIFY(rawExchange(m_sandbox.port(), request).closedWithoutAnswer);
    QCOMPARE(rawExchange(m_sandbox.port(), request).status(), 401);
    // Both dropped requests are in the log next to the answered one, so a request is recorded
    // before its connection is cut.
    QCOMPARE(m_sandbox.requests().size(), 3);

    // Qt's HTTP client sends a request once more after a connection closed
    // without an answer (whatever the method), so the application sees the
    // failure only from the second drop on.
    QVERIFY(m_sandbox.clearRequests());
    // Two drops make one visible failure: the first attempt uses up one and Qt's own repeat the
    // other. The single call below therefore leaves two entries in the log.
    QVERIFY(m_sandbox.addFault(Json{{"target", "/codes"}, {"drop", true}, {"times", 2}}));
    const Reply dropped = service("POST", QStringLiteral("/codes"), {{"Content-Type", "application/json"}});
    QCOMPARE(dropped.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(dropped.status, 0);
    QCOMPARE(m_sandbox.requests().size(), 2);
    QCOMPARE(service("POST", QStringLiteral("/codes"), {{"Content-Type", "application/json"}}).status, 401);

    // With a single drop the repeat gets through, and the caller sees an ordinary 200.
    QVERIFY(m_sandbox.addFault(Json{{"target", "/version"}, {"drop", true}}));
    QCOMPARE(service("GET", QStringLiteral("/version")).status, 200);
}

void TestSandbox::resetRestoresSeedAndClearsFaults()
{
    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    // Changes something in the seeded data, so that the reset below has a redemption to undo.
    QCOMPARE(service("POST", QStringLiteral("/redeem/") + qstr(demo::kPcFreeCode), {{"x-api-session", session.token}})
                 .status,
        200);
    // More uses than the test spends: if the reset left the fault in place, the next /version
    // would still answer 500.
    QVERIFY(m_sandbox.addFault(Json{{"target", "/version"}, {"status", 500}, {"times", 5}}));
    QVERIFY(m_sandbox.reset());

    QVERIFY(m_sandbox.requests().isEmpty());
    QCOMPARE(service("GET", QStringLiteral("/version")).status, 200);
    // The redemption is undone and the old service token is gone.
    QCOMPARE(service("POST", QStringLiteral("/codes"), {{"x-api-session", session.token}}).status, 401);
    const Json state = m_sandbox.state();
    // Searches the state for the code redeemed above, which has to be open again.
    for (const auto &code : state["service"]["codes"]) {
        if (code["code"] == demo::kPcFreeCode)
            QCOMPARE(code["redeemed"].get<bool>(), false);
    }
    QVERIFY(m_sandbox.addFault(Json{{"target", "/version"}, {"status", 500}}));
    // Unlike reset(), this is meant to take away the faults alone. The one just installed has not
    // been used, so the 200 below can only come from its removal.
    QVERIFY(m_sandbox.clearFaults());
    QCOMPARE(service("GET", QStringLiteral("/version")).status, 200);
}

void TestSandbox::refusesClientsWithoutContact_data()
{
    QTest::addColumn<QByteArray>("userAgent");
    // 403 means turned away at the contact check. 401 means let past it and refused for having no
    // credentials, which is the best a request without Authorization can get.
    QTest::addColumn<int>("status");

    // An empty value sets no header, so Qt sends its own default User-Agent.
    QTest::newRow("Qt's default (Mozilla/5.0)") << QByteArray() << 403;
    QTest::newRow("no contact") << QByteArray("VeskVovaredu/1.1.1+1") << 403;
    QTest::newRow("no version") << QByteArray("VeskVovaredu contact@vovaredu.example") << 403;
    QTest::newRow("blank contact") << QByteArray("VeskVovaredu/1.1.1+1   ") << 403;
    QTest::newRow("e-mail contact") << kUserAgent << 401;
    QTest::newRow("web contact") << QByteArray("Tool/2.0 https://tool.example/contact") << 401;
}

void TestSandbox::refusesClientsWithoutContact()
{
    QFETCH(QByteArray, userAgent);
    QFETCH(int, status);

    // Goes through send() and not vrchat(), which would add a valid contact to every row.
    HeaderPairs headers;
    if (!userAgent.isEmpty())
        headers.append({"User-Agent", userAgent});
    const Reply reply = send("GET", QUrl(m_sandbox.vrchatUrl().toString() + QStringLiteral("/auth/user")), headers);
    QCOMPARE(reply.status, status);
    const Json error = reply.json();
    // The error body repeats the HTTP status, so the two must agree.
    QCOMPARE(error["error"]["status_code"].get<int>(), status);
    if (status == 401)
        QCOMPARE(error["error"]["message"].get<std::string>(), std::string("Missing Credentials"));

    // Without any User-Agent line at all.
    const RawReply bare = rawExchange(
        m_sandbox.port(), "GET /api/1/auth/user HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QCOMPARE(bare.status(), 403);
}

void TestSandbox::signIn_data()
{
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    // Names the expected end: "user" is signed in with the avatar access tag, "no access" is
    // signed in without it, "emailOtp" and "totp" wait for a second factor, and "refused" gets
    // 401.
    QTest::addColumn<QString>("outcome");

    QTest::newRow("no second factor") << bytes(demo::kPlainUsername) << bytes(demo::kPlainPassword) << "user";
    // Letter case is ignored for the name. The password of the row "wrong password" differs from
    // this one and is refused.
    QTest::newRow("username in other letter case") << QByteArray("DEMO") << bytes(demo::kPlainPassword) << "user";
    QTest::newRow("e-mail address") << QByteArray("demo@vrchat.example") << bytes(demo::kPlainPassword) << "user";
    QTest::newRow("UTF-8 password with a colon")
        << bytes(demo::kNoAccessUsername) << bytes(demo::kNoAccessPassword) << "no access";
    QTest::newRow("e-mail code") << bytes(demo::kEmailUsername) << bytes(demo::kEmailPassword) << "emailOtp";
    QTest::newRow("authenticator") << bytes(demo::kTotpUsername) << bytes(demo::kTotpPassword) << "totp";
    QTest::newRow("wrong password") << bytes(demo::kPlainUsername) << QByteArray("Demo-pass") << "refused";
    QTest::newRow("unknown user") << QByteArray("nobody") << bytes(demo::kPlainPassword) << "refused";
    // The single byte F6 is "ö" in Latin-1, where UTF-8 uses the two bytes C3 B6. The server
    // compares bytes read as UTF-8, so the password does not match.
    QTest::newRow("Latin-1 instead of UTF-8")
        << bytes(demo::kNoAccessUsername) << QByteArray("visit\xf6r:pass") << "refused";
}

void TestSandbox::signIn()
{
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(QString, outcome);

    // Put together from the raw bytes of the row, so that the Latin-1 password reaches the server
    // without being encoded again.
    const Reply reply = vrchat(
        "GET", QStringLiteral("/auth/user"), {{"Authorization", "Basic " + (user + ':' + password).toBase64()}});
    if (outcome == QLatin1String("refused")) {
        QCOMPARE(reply.status, 401);
        // Compared as text, so wording and key order are part of the contract. Wrong password and
        // unknown user give the same answer, which does not reveal whether the account exists.
        QCOMPARE(
            reply.body, QByteArray(R"({"error":{"message":"Invalid Username/Email or Password","status_code":401}})"));
        QVERIFY(reply.header("Set-Cookie").isEmpty());
        return;
    }
    QCOMPARE(reply.status, 200);
    // Fixes the full shape of the cookie, with a 36-character id, an HTTP date and the attributes,
    // because the tests send the text back whole.
    static const QRegularExpression cookie(QStringLiteral("^auth=authcookie_[0-9a-f-]{36}; Expires=\\w{3}, \\d\\d "
                                                          "\\w{3} \\d{4} \\d\\d:\\d\\d:\\d\\d GMT; Path=/; HttpOnly$"));
    QVERIFY2(cookie.match(QString::fromLatin1(reply.header("Set-Cookie"))).hasMatch(),
        reply.header("Set-Cookie").constData());

    const Json body = reply.json();
    if (outcome == QLatin1String("emailOtp")) {
        // dump() of an ordered_json keeps the received key order and writes no spaces, so this
        // also proves that nothing else is in the answer: a half-finished sign-in gives no user
        // data, though it already has its cookie.
        QCOMPARE(body.dump(), std::string(R"({"requiresTwoFactorAuth":["emailOtp"]})"));
    } else if (outcome == QLatin1String("totp")) {
        QCOMPARE(body.dump(), std::string(R"({"requiresTwoFactorAuth":["totp","otp"]})"));
    } else {
        QVERIFY(body["id"].is_string() && body["username"].is_string() && body["displayName"].is_string()
            && body["tags"].is_array());
        const auto &tags = body["tags"];
        // An account without avatar access still signs in with 200; the tag alone tells the two
        // apart.
        const bool access = std::find(tags.begin(), tags.end(), Json("system_avatar_access")) != tags.end();
        QCOMPARE(access, outcome == QLatin1String("user"));
        QVERIFY(!body.contains("requiresTwoFactorAuth"));
    }
}

void TestSandbox::emailSecondFactor()
{
    const Reply first = vrchat(
        "GET", QStringLiteral("/auth/user"), {{"Authorization", basic(demo::kEmailUsername, demo::kEmailPassword)}});
    QCOMPARE(first.json()["requiresTwoFactorAuth"][0].get<std::string>(), std::string("emailOtp"));
    // The application sends the Set-Cookie text back as it came.
    const QByteArray cookie = first.header("Set-Cookie");
    const HeaderPairs withCookie{{"Cookie", cookie}};
    const HeaderPairs form{{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}};

    // Files need a complete sign-in.
    QCOMPARE(vrchat("POST", QStringLiteral("/file"), withCookie, "{}").status, 401);

    const Reply wrong = vrchat("POST", QStringLiteral("/auth/twofactorauth/emailotp/verify"), form, "code=000000");
    // A wrong code is not an HTTP error: the status is 200 and the refusal is in the body. The
    // pending sign-in survives it, so the right code can still be sent with the same cookie
    // further down.
    QCOMPARE(wrong.status, 200);
    QCOMPARE(wrong.body, QByteArray(R"({"verified":false})"));
    QVERIFY(wrong.header("Set-Cookie").isEmpty());
    QCOMPARE(vrchat("GET", QStringLiteral("/auth/user"), withCookie).json()["requiresTwoFactorAuth"].size(), 1u);

    // Without the cookie there is nothing to verify.
    QCOMPARE(vrchat("POST", QStringLiteral("/auth/twofactorauth/emailotp/verify"),
                 {{"Content-Type", "application/x-www-form-urlencoded"}}, "code=123456")
                 .status,
        401);

    const Reply right = vrchat(
        "POST", QStringLiteral("/auth/twofactorauth/emailotp/verify"), form, "code=" + bytes(demo::kEmailCode));
    QCOMPARE(right.status, 200);
    QCOMPARE(right.body, QByteArray(R"({"verified":true})"));
    // The second cookie proves the finished second factor, and is separate from the sign-in cookie
    // of the first request.
    static const QRegularExpression twoFactor(
        QStringLiteral("^twoFactorAuth=[0-9a-f]{32}; Expires=[^;]+; Path=/; HttpOnly$"));
    QVERIFY2(twoFactor.match(QString::fromLatin1(right.header("Set-Cookie"))).hasMatch(),
        right.header("Set-Cookie").constData());

    // The sign-in cookie alone now gives the user, as the application keeps it.
    const Reply user = vrchat("GET", QStringLiteral("/auth/user"), withCookie);
    QCOMPARE(user.status, 200);
    QCOMPARE(QString::fromStdString(user.json()["displayName"].get<std::string>()), qstr(demo::kEmailDisplayName));
    QCOMPARE(QString::fromStdString(user.json()["id"].get<std::string>()), qstr(demo::kEmailId));

    // The same cookie with a second Set-Cookie text joined by ",".
    const Reply joined
        = vrchat("GET", QStringLiteral("/auth/user"), {{"Cookie", cookie + ',' + right.header("Set-Cookie")}});
    QCOMPARE(joined.status, 200);
    QVERIFY(joined.json().contains("id"));

    // A new sign-in with credentials from a device that holds the
    // twoFactorAuth cookie skips the second factor.
    const QByteArray remembered = right.header("Set-Cookie").split(';').first();
    const Reply again = vrchat("GET", QStringLiteral("/auth/user"),
        {{"Authorization", basic(demo::kEmailUsername, demo::kEmailPassword)}, {"Cookie", remembered}});
    QCOMPARE(again.status, 200);
    QVERIFY(again.json().contains("id"));
    // Credentials were sent, so a sign-in cookie is issued anew even though the second factor was
    // skipped.
    QVERIFY(!again.header("Set-Cookie").isEmpty());
}

void TestSandbox::authenticatorSecondFactor_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("code");
    QTest::addColumn<int>("status");
    // Whether the account is signed in afterwards; false for the refused routes as well as for
    // wrong codes.
    QTest::addColumn<bool>("verified");

    QTest::newRow("authenticator code") << "totp" << bytes(demo::kTotpCode) << 200 << true;
    QTest::newRow("recovery code") << "otp" << bytes(demo::kTotpRecoveryCode) << 200 << true;
    QTest::newRow("wrong code") << "totp" << QByteArray("123456") << 200 << false;
    // Each route takes its own kind of code, so a valid recovery code fails here and passes under
    // "otp".
    QTest::newRow("recovery code on the code route") << "totp" << bytes(demo::kTotpRecoveryCode) << 200 << false;
    // The route exists, but this account has no e-mail factor: 400. In the next row the spelling
    // from requiresTwoFactorAuth does not name a route at all: 404, as routes are in lower case.
    QTest::newRow("e-mail route") << "emailotp" << bytes(demo::kTotpCode) << 400 << false;
    QTest::newRow("kind in VRChat's spelling") << "emailOtp" << bytes(demo::kTotpCode) << 404 << false;
}

void TestSandbox::authenticatorSecondFactor()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, code);
    QFETCH(int, status);
    QFETCH(bool, verified);

    const Reply first = vrchat(
        "GET", QStringLiteral("/auth/user"), {{"Authorization", basic(demo::kTotpUsername, demo::kTotpPassword)}});
    const QByteArray cookie = first.header("Set-Cookie");
    const Reply reply = vrchat("POST", QStringLiteral("/auth/twofactorauth/%1/verify").arg(kind),
        {{"Cookie", cookie}, {"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}}, "code=" + code);
    QCOMPARE(reply.status, status);
    // Only answers with status 200 carry the verified flag; the refused routes have a body of
    // another kind.
    if (status == 200)
        QCOMPARE(reply.json()["verified"].get<bool>(), verified);
    // Asks again with the same cookie: the user appears exactly when the code was accepted, and
    // otherwise the request for a second factor stays.
    const Reply user = vrchat("GET", QStringLiteral("/auth/user"), {{"Cookie", cookie}});
    QCOMPARE(user.json().contains("id"), verified);
    QCOMPARE(user.json().contains("requiresTwoFactorAuth"), !verified);
}

void TestSandbox::serviceSessionAndRedemption()
{
    // A VRChat sign-in still waiting for its second factor is not registered.
    const Reply pending = vrchat(
        "GET", QStringLiteral("/auth/user"), {{"Authorization", basic(demo::kEmailUsername, demo::kEmailPassword)}});
    QVERIFY(pending.json().contains("requiresTwoFactorAuth"));
    // Put together by hand, since a pending sign-in returns no id or names. The details are all
    // correct, so the 401 comes from the unfinished sign-in.
    const Json mailer{
        {"id", demo::kEmailId}, {"username", demo::kEmailUsername}, {"displayName", demo::kEmailDisplayName}};
    QCOMPARE(service("POST", QStringLiteral("/session"), {{"Content-Type", "application/json; charset=utf-8"}},
                 QByteArray::fromStdString(mailer.dump()))
                 .status,
        401);

    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    QVERIFY(session.token.startsWith("vs_"));
    const HeaderPairs headers{{"Content-Type", "application/json"}, {"x-api-session", session.token}};

    QCOMPARE(service("POST", QStringLiteral("/codes"), {{"Content-Type", "application/json"}}).status, 401);
    QCOMPARE(service("POST", QStringLiteral("/codes"),
                 {{"Content-Type", "application/json"}, {"x-api-session", "vs_forged"}})
                 .status,
        401);
    const Json codes = service("POST", QStringLiteral("/codes"), headers).json();
    QStringList texts;
    for (const auto &code : codes)
        texts.append(QString::fromStdString(code["code"].get<std::string>()));
    // The list comes in a fixed order, on which the indexes 0 to 2 below depend.
    QCOMPARE(texts,
        (QStringList{qstr(demo::kUsedCode), qstr(demo::kPcRedeemedCode), qstr(demo::kMultiRedeemedCode),
            qstr(demo::kAndroidRedeemedCode)}));
    QCOMPARE(codes[0]["used"].get<bool>(), true);
    QCOMPARE(codes[0]["uploads"].size(), 1u);
    // A code that has no uploads leaves the key out instead of giving an empty list.
    QVERIFY(!codes[1].contains("uploads"));
    QCOMPARE(codes[2]["avatar"]["id"].get<int>(), demo::kMultiplatformListing);

    const QByteArray special = "/redeem/" + percent(demo::kSpecialFreeCode);
    // The first redemption succeeds; repeating it gives 409 even for the same user. A code held by
    // someone else also gives 409, and an unknown one 404.
    QCOMPARE(send("POST", serviceUrl(special), headers).status, 200);
    QCOMPARE(send("POST", serviceUrl(special), headers).status, 409);
    QCOMPARE(service("POST", QStringLiteral("/redeem/") + qstr(demo::kEmailRedeemedCode), headers).status, 409);
    QCOMPARE(service("POST", QStringLiteral("/redeem/NO-SUCH-CODE"), headers).status, 404);
    // The four codes of the seed plus the special one redeemed above. The refused attempts added
    // nothing.
    QCOMPARE(service("POST", QStringLiteral("/codes"), headers).json().size(), 5u);

    // Link details need no session.
    const Json link = service("GET", QStringLiteral("/link/avatar/") + qstr(demo::kPcFreeCode)).json();
    QCOMPARE(link["avatar"]["name"].get<std::string>(), std::string("Aurora Fox"));
    QCOMPARE(link["avatar"]["creator"].get<std::string>(), std::string(demo::kCreatorUsername));
    QCOMPARE(service("GET", QStringLiteral("/link/avatar/NO-SUCH-CODE")).status, 404);
}

void TestSandbox::relayMovesBytesAndFinishChecksThem()
{
    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    const HeaderPairs serviceHeaders{{"Content-Type", "application/json"}, {"x-api-session", session.token}};
    // The upload details come from a redeemed code: digests and sizes that the VRChat version has
    // to declare, and the avatar id under which the relay is addressed.
    const Reply details
        = service("POST", QStringLiteral("/code/upload/%1/start").arg(qstr(demo::kPcRedeemedCode)), serviceHeaders);
    QCOMPARE(details.status, 200);
    const Json upload = details.json()["upload"];
    // This code is for a PC listing, so there is a PC bundle and no Android one.
    QVERIFY(upload.contains("asset") && !upload.contains("android"));
    const QString avatarId = QString::fromStdString(upload["avatar"]["id"].get<std::string>());
    QCOMPARE(
        service("POST", QStringLiteral("/code/upload/%1/start").arg(qstr(demo::kEmailRedeemedCode)), serviceHeaders)
            .status,
        403);

    const HeaderPairs json{{"Cookie", session.cookie}, {"Content-Type", "application/json; charset=utf-8"}};
    const HeaderPairs relayHeaders{
        {"Content-Type", "application/json; charset=utf-8"}, {"x-api-session", session.token}};
    const auto relay = [&](const Json &body) {
        return service(
            "POST", QStringLiteral("/upload/") + avatarId, relayHeaders, QByteArray::fromStdString(body.dump()));
    };

    // The PC bundle: a file, a version with the digests of the details.
    const Json asset = upload["asset"];
    const Reply file = vrchat("POST", QStringLiteral("/file"), json,
        R"({"name":"bundle","mimeType":"application/x-avatar","extension":".vrca"})");
    QCOMPARE(file.status, 200);
    const QString fileId = QString::fromStdString(file.json()["id"].get<std::string>());
    // The declared sizes and digests are what each finish is measured against; the copy near the
    // end of this test changes one of them.
    const Json version{{"signatureMd5", upload["asset_signature"]["md5"]},
        {"signatureSizeInBytes", upload["asset_signature"]["size"]}, {"fileMd5", asset["md5"]},
        {"fileSizeInBytes", asset["size"]}};
    QCOMPARE(
        vrchat("POST", QStringLiteral("/file/") + fileId, json, QByteArray::fromStdString(version.dump())).status, 200);

    const Reply start
        = vrchat("PUT", QStringLiteral("/file/%1/1/file/start?partNumber=1").arg(fileId), {{"Cookie", session.cookie}});
    QCOMPARE(start.status, 200);
    const QUrl storageUrl(QString::fromStdString(start.json()["url"].get<std::string>()));
    // The given address points back at the sandbox, so nothing of this test leaves the machine.
    QCOMPARE(storageUrl.host(), QStringLiteral("127.0.0.1"));
    QCOMPARE(storageUrl.port(), m_sandbox.port());
    QVERIFY(storageUrl.path().startsWith(QStringLiteral("/storage/")));

    // A finish before anything reached storage is refused.
    QCOMPARE(vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(fileId), json,
                 QByteArray::fromStdString(Json{{"etags", Json::array({"\"0\""})}}.dump()))
                 .status,
        400);

    // The search for a PUT further down must find the relay's transfer to storage. The part start
    // and the refused finish above are PUT requests too and would be found first.
    QVERIFY(m_sandbox.clearRequests());
    QCOMPARE(relay(Json{{"method", "upload"}, {"url", storageUrl.toString().toStdString()}, {"type", "avatar"}}).status,
        409); // no start yet
    // Comparing the dumped text accepts the boolean true alone, not 1 or "true".
    QCOMPARE(relay(Json{{"method", "start"}}).json()["ready"].dump(), Json(true).dump());
    const Reply pushed = relay(Json{{"method", "upload"}, {"url", start.json()["url"]}, {"type", "avatar"}});
    QCOMPARE(pushed.status, 200);
    QCOMPARE(pushed.json()["uploaded"].dump(), Json(true).dump());
    const std::string etag = pushed.json()["upload"]["etag"].get<std::string>();
    // The entity tag is the MD5 in hex within double quotes, and the quotes belong to the value.
    // The details hold the same digest in base64, hence the conversion.
    QCOMPARE(
        QString::fromStdString(etag), QStringLiteral("\"%1\"").arg(md5HexOfBase64(asset["md5"].get<std::string>())));
    QCOMPARE(relay(Json{{"method", "finish"}}).status, 200);

    // The relay really put the bytes to the very address VRChat gave.
    const auto log = m_sandbox.requests();
    // The log is taken before the finish attempts below, which are PUT requests as well.
    const auto put = std::find_if(log.begin(), log.end(), [](const SandboxRequest &r) { return r.method == "PUT"; });
    QVERIFY(put != log.end());
    // Without scheme and host, path and query remain, still encoded, which is the form the log
    // keeps. Equality shows that the relay did not rewrite the address.
    QCOMPARE(put->target, storageUrl.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority));
    QCOMPARE(qint64(put->body.size()), asset["size"].get<qint64>());
    QCOMPARE(QCryptographicHash::hash(put->body, QCryptographicHash::Md5).toBase64().toStdString(),
        asset["md5"].get<std::string>());
    const Reply stored = send("GET", storageUrl);
    QCOMPARE(stored.status, 200);
    QCOMPARE(stored.body, put->body);
    QCOMPARE(stored.header("ETag").toStdString(), etag);
    // The dump of the state has to agree with what was served: some stored object has this tag and
    // this size.
    bool inState = false;
    const Json state = m_sandbox.state();
    for (const auto &object : state["storage"])
        inState = inState || (object["etag"] == etag && object["size"] == asset["size"]);
    QVERIFY(inState);

    // The finish checks the entity tags against what storage holds.
    QCOMPARE(vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(fileId), json,
                 QByteArray::fromStdString(Json{{"etags", Json::array({"\"" + std::string(32, '0') + "\""})}}.dump()))
                 .status,
        400);
    // An empty list and a missing body are refused as well, so a bundle cannot be finished without
    // naming its part. None of these refusals spoils the version, which is finished with the right
    // tag next.
    QCOMPARE(vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(fileId), json, R"({"etags":[]})").status, 400);
    QCOMPARE(vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(fileId), json, QByteArray()).status, 400);
    const Reply finished = vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(fileId), json,
        QByteArray::fromStdString(Json{{"etags", Json::array({etag})}}.dump()));
    QCOMPARE(finished.status, 200);

    // A storage address changed on its way is refused by storage.
    QCOMPARE(send("PUT", QUrl(storageUrl.toString(QUrl::RemoveQuery)), {}, "x").status, 403);
    // Storage goes by the exact text of the address: writing %2F as a plain slash gives 403,
    // though both forms decode alike.
    const QByteArray decodedQuery = storageUrl.toEncoded().replace("%2F", "/");
    QCOMPARE(send("PUT", QUrl::fromEncoded(decodedQuery, QUrl::StrictMode), {}, "x").status, 403);

    // A version whose declared size is off by one cannot be finished, even
    // with the right entity tag.
    const Reply other = vrchat("POST", QStringLiteral("/file"), json,
        R"({"name":"bundle 2","mimeType":"application/x-avatar","extension":".vrca"})");
    const QString otherId = QString::fromStdString(other.json()["id"].get<std::string>());
    // Copies the good version and adds one byte to the declared size, leaving the digests right,
    // so the size check alone can refuse it.
    Json wrongSize = version;
    wrongSize["fileSizeInBytes"] = asset["size"].get<qint64>() + 1;
    QCOMPARE(
        vrchat("POST", QStringLiteral("/file/") + otherId, json, QByteArray::fromStdString(wrongSize.dump())).status,
        200);
    const Reply otherStart = vrchat(
        "PUT", QStringLiteral("/file/%1/1/file/start?partNumber=1").arg(otherId), {{"Cookie", session.cookie}});
    // The earlier relay round was finished, so a new upload needs a new start.
    relay(Json{{"method", "start"}});
    const Reply otherPush = relay(Json{{"method", "upload"}, {"url", otherStart.json()["url"]}, {"type", "avatar"}});
    const Reply refused = vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(otherId), json,
        QByteArray::fromStdString(Json{{"etags", Json::array({otherPush.json()["upload"]["etag"]})}}.dump()));
    QCOMPARE(refused.status, 400);
    // The message has to name the size, which rules out a refusal for some other reason.
    QVERIFY(refused.json()["error"]["message"].get<std::string>().find("size") != std::string::npos);
}

void TestSandbox::relayReportsRefusedStorage()
{
    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    const Json upload = service("POST", QStringLiteral("/code/upload/%1/start").arg(qstr(demo::kPcRedeemedCode)),
        {{"Content-Type", "application/json"}, {"x-api-session", session.token}})
                            .json()["upload"];
    const QString avatarId = QString::fromStdString(upload["avatar"]["id"].get<std::string>());
    const HeaderPairs json{{"Cookie", session.cookie}, {"Content-Type", "application/json; charset=utf-8"}};
    const QString fileId = QString::fromStdString(
        vrchat("POST", QStringLiteral("/file"), json, R"({"name":"image","mimeType":"image/png","extension":".png"})")
            .json()["id"]
            .get<std::string>());
    const Json version{{"signatureMd5", upload["image_signature"]["md5"]},
        {"signatureSizeInBytes", upload["image_signature"]["size"]}, {"fileMd5", upload["image"]["md5"]},
        {"fileSizeInBytes", upload["image"]["size"]}};
    vrchat("POST", QStringLiteral("/file/") + fileId, json, QByteArray::fromStdString(version.dump()));
    // The picture is started without a part number, unlike a bundle.
    const Json start
        = vrchat("PUT", QStringLiteral("/file/%1/1/file/start").arg(fileId), {{"Cookie", session.cookie}}).json();

    // A prefix is used because the rest of the storage address is made up by the sandbox. The
    // relay's own PUT comes back to this same process, so the fault meets it there, while the
    // relay's POST passes untouched.
    QVERIFY(m_sandbox.addFault(
        Json{{"method", "PUT"}, {"target", "/storage/"}, {"match", "prefix"}, {"status", 500}, {"body", "<Error/>"}}));
    const HeaderPairs relayHeaders{
        {"Content-Type", "application/json; charset=utf-8"}, {"x-api-session", session.token}};
    service("POST", QStringLiteral("/upload/") + avatarId, relayHeaders, R"({"method":"start"})");
    const Reply pushed = service("POST", QStringLiteral("/upload/") + avatarId, relayHeaders,
        QByteArray::fromStdString(Json{{"method", "upload"}, {"url", start["url"]}, {"type", "image"}}.dump()));
    // The relay passes the failure on in both the status and the flag, so a caller that reads just
    // one of them still notices.
    QVERIFY(pushed.status != 200);
    QCOMPARE(pushed.json()["uploaded"].dump(), Json(false).dump());
    // Nothing reached storage, so the thumbnail's finish (without tags) fails.
    QCOMPARE(vrchat("PUT", QStringLiteral("/file/%1/1/file/finish").arg(fileId), json).status, 400);

    // Relay requests need the VRChat-side token of the upload's owner.
    QCOMPARE(service("POST", QStringLiteral("/upload/") + avatarId, {{"Content-Type", "application/json"}},
                 R"({"method":"start"})")
                 .status,
        401);
    // A valid token of an account that does not own the upload: 403, against 401 for no token and
    // 404 for an avatar id that no upload uses.
    const Session other = signInAndRegister(demo::kNoAccessUsername, demo::kNoAccessPassword);
    QVERIFY(!other.token.isEmpty());
    QCOMPARE(service("POST", QStringLiteral("/upload/") + avatarId,
                 {{"Content-Type", "application/json"}, {"x-api-session", other.token}}, R"({"method":"start"})")
                 .status,
        403);
    QCOMPARE(
        service("POST", QStringLiteral("/upload/avtr_unknown"), relayHeaders, R"({"method":"start"})").status, 404);
}

void TestSandbox::multiplatformUploadEndToEnd()
{
    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    const HeaderPairs serviceHeaders{{"Content-Type", "application/json"}, {"x-api-session", session.token}};
    const Json upload
        = service("POST", QStringLiteral("/code/upload/%1/start").arg(qstr(demo::kMultiRedeemedCode)), serviceHeaders)
              .json()["upload"];
    const Json avatar = upload["avatar"];
    QCOMPARE(avatar["platform"].get<int>(), 2);
    QCOMPARE(avatar["sdk"].is_string(), true);
    const QString avatarId = QString::fromStdString(avatar["id"].get<std::string>());
    const int uploadId = upload["id"].get<int>();
    const QByteArray name = QByteArray::fromStdString(avatar["name"].get<std::string>());

    // Objects go up one after another, and only the Android one, the last, passes true. Its
    // signature's finish carries the upload id and closes the code.
    const QString image = uploadObject(session, avatarId, uploadId, upload["image"], upload["image_signature"],
        "image-1200x900-" + name, true, "image", "image-signature", false);
    QVERIFY(!image.isEmpty());
    const QString pc = uploadObject(session, avatarId, uploadId, upload["asset"], upload["asset_signature"], "pc",
        false, "avatar", "asset-signature", false);
    QVERIFY(!pc.isEmpty());
    const QString android = uploadObject(session, avatarId, uploadId, upload["android"], upload["android_signature"],
        "android", false, "android", "android-signature", true);
    QVERIFY(!android.isEmpty());

    const QString base = m_sandbox.vrchatUrl().toString();
    // The avatar refers to files by address: file id, version 1 and the part "file".
    const auto fileUrl = [&](const QString &id) {
        return (base + QStringLiteral("/file/") + id + QStringLiteral("/1/file")).toStdString();
    };
    const HeaderPairs json{{"Cookie", session.cookie}, {"Content-Type", "application/json; charset=utf-8"}};
    Json create{{"id", avatar["id"]}, {"name", avatar["name"]}, {"description", "Uploaded with Vesk Vovaredu"},
        {"imageUrl", fileUrl(image)}, {"releaseStatus", "private"}, {"assetVersion", 1},
        {"authorName", session.user["displayName"]}, {"authorId", session.user["id"]},
        {"unityVersion", avatar["unity"]}, {"tags", avatar["tags"]}, {"assetUrl", fileUrl(pc)},
        {"platform", "standalonewindows"}};
    // The thumbnail cannot stand in for a bundle, nor another user's id for the author.
    Json wrongAsset = create;
    // The address is a finished file of the same user, so the refusal with 400 is about its kind.
    // The next attempt has the right files and a foreign author: 403. Both come before the real
    // creation, which would otherwise turn them into conflicts.
    wrongAsset["assetUrl"] = fileUrl(image);
    QCOMPARE(
        vrchat("POST", QStringLiteral("/avatars"), json, QByteArray::fromStdString(wrongAsset.dump())).status, 400);
    Json wrongAuthor = create;
    wrongAuthor["authorId"] = demo::kEmailId;
    QCOMPARE(
        vrchat("POST", QStringLiteral("/avatars"), json, QByteArray::fromStdString(wrongAuthor.dump())).status, 403);

    QCOMPARE(vrchat("POST", QStringLiteral("/avatars"), json, QByteArray::fromStdString(create.dump())).status, 200);
    // The avatar id was fixed by the upload details, so repeating the creation meets the existing
    // avatar.
    QCOMPARE(vrchat("POST", QStringLiteral("/avatars"), json, QByteArray::fromStdString(create.dump())).status, 409);
    // The Android bundle is added to the avatar just made, by PUT, and not created as a second
    // avatar. Asset version 2 tells the two packages apart in the state below.
    const Json update{{"assetUrl", fileUrl(android)}, {"platform", "android"}, {"unityVersion", avatar["unity"]},
        {"assetVersion", 2}};
    HeaderPairs androidHeaders = json;
    androidHeaders.append(qMakePair(QByteArray("platform"), QByteArray("android")));
    QCOMPARE(
        vrchat("PUT", QStringLiteral("/avatars/") + avatarId, androidHeaders, QByteArray::fromStdString(update.dump()))
            .status,
        200);

    const Json state = m_sandbox.state();
    Json created;
    // Picks the signing user's account by id and skips it while it has no avatars. If nothing
    // matched, created would stay null and the comparisons below would fail.
    for (const auto &account : state["vrchat"]["accounts"]) {
        if (account["id"] == demo::kPlainId && !account["avatars"].empty())
            created = account["avatars"][0];
    }
    QCOMPARE(created["id"].get<std::string>(), avatarId.toStdString());
    QCOMPARE(created["imageUrl"].get<std::string>(), fileUrl(image));
    // Two packages on one avatar, in the order sent: the PC one from the creation at index 0,
    // Android from the update at index 1.
    QCOMPARE(created["unityPackages"].size(), 2u);
    QCOMPARE(created["unityPackages"][1]["platform"].get<std::string>(), std::string("android"));
    QCOMPARE(created["unityPackages"][1]["assetVersion"].get<int>(), 2);

    // The last relay finish marked the code used.
    for (const auto &code : service("POST", QStringLiteral("/codes"), serviceHeaders).json()) {
        if (code["code"] == demo::kMultiRedeemedCode) {
            QCOMPARE(code["used"].get<bool>(), true);
            QCOMPARE(code["uploads"][0]["status"].get<std::string>(), std::string("finished"));
        }
    }
    // A used code cannot start another upload.
    QCOMPARE(
        service("POST", QStringLiteral("/code/upload/%1/start").arg(qstr(demo::kMultiRedeemedCode)), serviceHeaders)
            .status,
        409);
}

void TestSandbox::cdnServesThumbnails()
{
    // The thumbnails are requested without any session header.
    const QString base = m_sandbox.cdnUrl().toString() + QStringLiteral("/vovaredu/avatar/");
    QList<QImage> images;
    for (const int id : {demo::kPcListing, demo::kMultiplatformListing}) {
        const Reply reply = send("GET", QUrl(base + QString::number(id) + QStringLiteral("/thumbnail.png")));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), QByteArray("image/png"));
        QImage image;
        QVERIFY(image.loadFromData(reply.body, "PNG"));
        // The same size that thumbnailUpload() finds to be the only one accepted among its rows.
        QCOMPARE(image.size(), QSize(1200, 900));
        images.append(image);
    }
    // Each listing has a picture of its own.
    QVERIFY(images[0].pixelColor(10, 10) != images[1].pixelColor(10, 10));

    // The timestamp is there to get round caches; the server ignores it and gives the same
    // picture, compared pixel by pixel with the first.
    const Reply fresh = send("GET", QUrl(base + QStringLiteral("101/thumbnail.png?timestamp=1717200000000")));
    QCOMPARE(fresh.status, 200);
    QImage freshImage;
    QVERIFY(freshImage.loadFromData(fresh.body, "PNG"));
    QCOMPARE(freshImage, images[0]);

    // An unknown listing, an id that is no number and another file name all end in 404.
    QCOMPARE(send("GET", QUrl(base + QStringLiteral("999/thumbnail.png"))).status, 404);
    QCOMPARE(send("GET", QUrl(base + QStringLiteral("abc/thumbnail.png"))).status, 404);
    QCOMPARE(send("GET", QUrl(base + QStringLiteral("101/other.png"))).status, 404);
}

void TestSandbox::thumbnailUpload_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("png");
    QTest::addColumn<bool>("accepted");

    // The size has to match exactly: one pixel more in width is refused, and so is the turned
    // picture with the same number of pixels.
    QTest::newRow("1200 by 900") << QSize(1200, 900) << true << true;
    QTest::newRow("1201 by 900") << QSize(1201, 900) << true << false;
    QTest::newRow("900 by 1200") << QSize(900, 1200) << true << false;
    // JPEG data under the label image/png, which postThumbnail() sets for every upload, so the
    // server has to look at the content.
    QTest::newRow("not a PNG") << QSize(1200, 900) << false << false;
}

void TestSandbox::thumbnailUpload()
{
    QFETCH(QSize, size);
    QFETCH(bool, png);
    QFETCH(bool, accepted);

    const Reply login = service("POST", QStringLiteral("/login"), {{"Content-Type", "application/json; charset=utf-8"}},
        QByteArray::fromStdString(
            Json{{"username", demo::kCreatorUsername}, {"password", demo::kCreatorPassword}}.dump()));
    const QByteArray token = QByteArray::fromStdString(login.json()["session"].get<std::string>());

    QImage picture(size, QImage::Format_RGB32);
    // A plain colour survives PNG exactly, so one pixel of the served picture is enough to
    // recognise the upload.
    picture.fill(QColor(12, 200, 34));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, png ? "PNG" : "JPEG");

    QCOMPARE(postThumbnail(token, demo::kPcListing, bytes), accepted ? 200 : 400);

    QImage served;
    QVERIFY(served.loadFromData(
        send("GET", QUrl(m_sandbox.cdnUrl().toString() + QStringLiteral("/vovaredu/avatar/101/thumbnail.png"))).body));
    // Works for both kinds of row: an accepted picture is served from now on, and a refused one
    // must leave the former picture in place.
    QCOMPARE(served.pixelColor(600, 450) == QColor(12, 200, 34), accepted);

    // The upload details follow the thumbnail the creator uploaded.
    const Session session = signInAndRegister(demo::kPlainUsername, demo::kPlainPassword);
    const Json details = service("POST", QStringLiteral("/code/upload/%1/start").arg(qstr(demo::kPcRedeemedCode)),
        {{"Content-Type", "application/json"}, {"x-api-session", session.token}})
                             .json()["upload"];
    // The service measures the new file, so the size a buyer's upload declares changes with the
    // thumbnail. After a refusal it must not.
    QCOMPARE(details["image"]["size"].get<qint64>() == bytes.size(), accepted);

    // Another creator's listing is not theirs to change.
    QCOMPARE(postThumbnail(token, demo::kOtherListingEmptyUrl, bytes), 403);
    QCOMPARE(postThumbnail("cs_forged", demo::kPcListing, bytes), 401);
}

void TestSandbox::creatorAccountListingsAndCodes()
{
    const HeaderPairs jsonType{{"Content-Type", "application/json; charset=utf-8"}};
    QCOMPARE(
        service("POST", QStringLiteral("/login"), jsonType, R"({"username":"demo-creator","password":"wrong"})").status,
        401);
    const Reply login = service("POST", QStringLiteral("/login"), jsonType,
        QByteArray::fromStdString(
            Json{{"username", demo::kCreatorUsername}, {"password", demo::kCreatorPassword}}.dump()));
    QCOMPARE(login.status, 200);
    const Json account = login.json();
    QCOMPARE(account["api-key"].get<std::string>(), std::string(demo::kCreatorApiKey));
    QVERIFY(account["account-type"].is_number_integer());
    const QByteArray token = QByteArray::fromStdString(account["session"].get<std::string>());
    const HeaderPairs session{{"x-api-session", token}};

    // The token goes both into the query and into the header. The next check keeps the header
    // valid and changes the query, which is refused, so the two must agree.
    QCOMPARE(send("GET", serviceUrl("/account?session=" + QUrl::toPercentEncoding(QString::fromLatin1(token))), session)
                 .status,
        200);
    QCOMPARE(send("GET", serviceUrl("/account?session=cs_other"), session).status, 401);
    QCOMPARE(service("GET", QStringLiteral("/avatars")).status, 401);

    // Listings in the service's key order; a new empty one; a stored change.
    const Json listings = service("GET", QStringLiteral("/avatars"), session).json();
    QCOMPARE(listings.size(), 5u);
    // ordered_json keeps the keys as received, which makes the order comparable; a plain
    // nlohmann::json would sort them by name.
    std::vector<std::string> keys;
    for (const auto &[key, value] : listings[0].items())
        keys.push_back(key);
    QCOMPARE(keys,
        (std::vector<std::string>{
            "id", "shopify", "name", "gumroad", "jinxxy", "url", "platform", "tags", "variants"}));
    // A PUT without a body makes the listing, and its id comes from the answer; the POST below
    // then fills it in.
    const Json added = service("PUT", QStringLiteral("/avatars"), session).json();
    // Json::array() is spelled out for the empty lists because a bare pair of braces would give
    // null, and the stored text below has to show [].
    Json changed{{"id", added["id"]}, {"name", "Renamed"}, {"shopify", ""}, {"gumroad", "g"}, {"jinxxy", ""},
        {"url", ""}, {"platform", 2}, {"variants", {{"gumroad", {"default"}}, {"shopify", Json::array()}}},
        {"tags", {"content_gore"}}};
    HeaderPairs jsonSession = session;
    jsonSession += jsonType;
    QCOMPARE(service("POST", QStringLiteral("/avatars"), jsonSession, QByteArray::fromStdString(changed.dump())).status,
        200);
    const Json reread = service("GET", QStringLiteral("/avatars"), session).json();
    // The new listing is the last of the list. The dump shows that an empty list of variants stays
    // a list and that the key order is kept.
    QCOMPARE(reread.back()["variants"].dump(), std::string(R"({"gumroad":["default"],"shopify":[]})"));
    // 2 was accepted a moment ago and 3 is refused. Setting 0 afterwards makes the body valid
    // again, so that the 403 below can only be about the owner.
    changed["platform"] = 3;
    QCOMPARE(service("POST", QStringLiteral("/avatars"), jsonSession, QByteArray::fromStdString(changed.dump())).status,
        400);
    changed["platform"] = 0;
    changed["id"] = demo::kOtherListingEmptyUrl;
    QCOMPARE(service("POST", QStringLiteral("/avatars"), jsonSession, QByteArray::fromStdString(changed.dump())).status,
        403);

    // Codes: a limit per listing, null for a listing without codes.
    const Json codes = service("GET", QStringLiteral("/portal/codes?limit=1"), session).json();
    for (const auto &listing : codes) {
        if (listing["id"] == demo::kCodelessListing) {
            QVERIFY(listing["codes"].is_null());
            QCOMPARE(listing["count"].get<int>(), 0);
        } else if (listing["id"] == demo::kPcListing) {
            QCOMPARE(listing["codes"].size(), 1u);
            // The count covers all codes of the listing, four here, while the limit cut the list
            // itself to one.
            QCOMPARE(listing["count"].get<int>(), 4);
        }
    }
    // Commands go as JSON labelled text/plain.
    const HeaderPairs textSession{{"x-api-session", token}, {"Content-Type", "text/plain; charset=utf-8"}};
    // The lookup that follows shows code 5 to be demo::kPcFreeCode, now marked used.
    QCOMPARE(service("POST", QStringLiteral("/portal/codes"), textSession, R"({"id":5,"use":true})").status, 200);
    const Json lookup = service("GET", QStringLiteral("/portal/code/") + qstr(demo::kPcFreeCode), session).json();
    QCOMPARE(lookup["code"]["used"].get<bool>(), true);
    QCOMPARE(lookup["avatar"]["name"].get<std::string>(), std::string("Aurora Fox"));
    // A command that names a code but no action is a bad request; an id that this creator has no
    // code for is not found.
    QCOMPARE(service("POST", QStringLiteral("/portal/codes"), textSession, R"({"id":5})").status, 400);
    QCOMPARE(service("POST", QStringLiteral("/portal/codes"), textSession, R"({"id":10,"reset":true})").status, 404);

    // Generation needs only the API key in the path.
    const Reply generated
        = service("GET", QStringLiteral("/generate/%1/%2").arg(qstr(demo::kCreatorApiKey)).arg(demo::kPcListing));
    QCOMPARE(generated.status, 200);
    const QString code = QString::fromStdString(generated.json()["code"].get<std::string>());
    QCOMPARE(service("GET", QStringLiteral("/portal/code/") + code, session).status, 200);
    QCOMPARE(service("GET", QStringLiteral("/generate/vk_wrong/%1").arg(demo::kPcListing)).status, 401);
    // Another creator's listing gives 404 here, not the 403 that changing it gave above.
    QCOMPARE(service("GET",
                 QStringLiteral("/generate/%1/%2").arg(qstr(demo::kCreatorApiKey)).arg(demo::kOtherListingEmptyUrl))
                 .status,
        404);

    // The SDK package: a gzip-compressed tar like any .unitypackage.
    QCOMPARE(service("GET", QStringLiteral("/sdk/download/latest")).status, 401);
    const Reply package = service("GET", QStringLiteral("/sdk/download/latest"), session);
    QCOMPARE(package.status, 200);
    // 1F 8B are the two bytes that every gzip stream starts with.
    QVERIFY(package.body.startsWith("\x1f\x8b"));

    QCOMPARE(service("GET", QStringLiteral("/logout"), session).status, 200);
    // The same token as before: logging out has ended the session on the server's side.
    QCOMPARE(service("GET", QStringLiteral("/avatars"), session).status, 401);
}

void TestSandbox::bulkListingCodes()
{
    const QByteArray token = signInCreator();
    QVERIFY(!token.isEmpty());
    const HeaderPairs session{{"x-api-session", token}};
    // Looks a listing up by id in an answer. When it is missing, a null value comes back, so
    // callers check is_object() before they read fields.
    const auto listingIn = [](const Json &list, int id) {
        for (const auto &listing : list) {
            if (listing.is_object() && listing.value("id", 0) == id)
                return listing;
        }
        return Json();
    };

    // Every code of every listing, the generated ones included.
    const Reply all = service("GET", QStringLiteral("/portal/codes?limit=0"), session);
    QCOMPARE(all.status, 200);
    const Json everything = all.json();
    QVERIFY(everything.is_array());
    const Json bulk = listingIn(everything, demo::kBulkListing);
    QVERIFY(bulk.is_object());
    QCOMPARE(bulk["name"].get<std::string>(), std::string("Crystal Moth"));
    QCOMPARE(bulk["count"].get<int>(), demo::kBulkCodeCount);
    QVERIFY(bulk["codes"].is_array());
    QCOMPARE(int(bulk["codes"].size()), demo::kBulkCodeCount);

    // Sets drop duplicates, so comparing their sizes with the expected number proves that all ids
    // and all texts are distinct.
    std::unordered_set<int> ids;
    std::unordered_set<std::string> texts;
    int used = 0;
    // Starting values that the first code replaces. The two bounds are needed later: the lowest to
    // compare with other listings, the highest to foretell the next id.
    int lowestId = std::numeric_limits<int>::max();
    int highestId = 0;
    // The times are compared as text, which for a date written year first is also their order in
    // time. "9999" sorts after any such date of today, so the first code passes.
    std::string previous = "9999";
    for (const auto &code : bulk["codes"]) {
        const int id = code["id"].get<int>();
        ids.insert(id);
        lowestId = std::min(lowestId, id);
        highestId = std::max(highestId, id);
        texts.insert(code["code"].get<std::string>());
        // Newest first.
        const std::string created = code["created"].get<std::string>();
        // Equal times are allowed, since several codes may share one.
        QVERIFY2(created <= previous, created.c_str());
        previous = created;
        // A used code names its redeemer; an unused one nobody.
        const bool isUsed = code["used"].get<bool>();
        used += isUsed ? 1 : 0;
        QCOMPARE(code["user"].get<std::string>().empty(), !isUsed);
    }
    QCOMPARE(int(ids.size()), demo::kBulkCodeCount);
    QCOMPARE(int(texts.size()), demo::kBulkCodeCount);
    // Some codes are used, but fewer than one in a hundred, so both kinds are there for the
    // lookups below.
    QVERIFY(used > 0 && used < demo::kBulkCodeCount / 100);

    // The hand-written codes keep their own ids and texts, all below the
    // generated ones.
    for (const auto &listing : everything) {
        // The bulk listing would fail against its own ids, and a listing without codes has null in
        // place of a list.
        if (listing["id"] == demo::kBulkListing || !listing["codes"].is_array())
            continue;
        for (const auto &code : listing["codes"]) {
            QVERIFY(code["id"].get<int>() < lowestId);
            QVERIFY(!texts.contains(code["code"].get<std::string>()));
        }
    }
    QCOMPARE(listingIn(everything, demo::kPcListing).value("count", 0), 4);

    // A limit gives the newest codes and still the whole count.
    const Json limited
        = listingIn(service("GET", QStringLiteral("/portal/codes?limit=50"), session).json(), demo::kBulkListing);
    QVERIFY(limited.is_object());
    QCOMPARE(limited["count"].get<int>(), demo::kBulkCodeCount);
    QCOMPARE(limited["codes"].size(), 50u);
    // The limited list has to be the beginning of the full one, entry by entry, and not just any
    // fifty codes.
    for (std::size_t i = 0; i < 50; ++i)
        QCOMPARE(limited["codes"][i].dump(), bulk["codes"][i].dump());

    const Json codeless = listingIn(everything, demo::kCodelessListing);
    QVERIFY(codeless.is_object());
    QVERIFY(codeless["codes"].is_null());
    QCOMPARE(codeless["count"].get<int>(), 0);

    // A generated code is found by its text.
    const std::string oldest = bulk["codes"].back()["code"].get<std::string>();
    const Json lookup
        = service("GET", QStringLiteral("/portal/code/") + QString::fromStdString(oldest), session).json();
    QCOMPARE(lookup["avatar"]["id"].get<int>(), demo::kBulkListing);
    QCOMPARE(lookup["code"]["id"].get<int>(), lowestId);
    // The list writes each code as the lookup does, a used one with its user too.
    QCOMPARE(lookup["code"].dump(), bulk["codes"].back().dump());
    // The iterator points into bulk, which is constant and outlives it, so it can still be read
    // after the next request.
    const auto firstUsed = std::find_if(
        bulk["codes"].begin(), bulk["codes"].end(), [](const Json &code) { return code["used"].get<bool>(); });
    QVERIFY(firstUsed != bulk["codes"].end());
    const Json usedLookup = service("GET",
        QStringLiteral("/portal/code/") + QString::fromStdString((*firstUsed)["code"].get<std::string>()), session)
                                .json();
    QCOMPARE(usedLookup["code"].dump(), firstUsed->dump());

    // A code made now comes after all of them: a new id, first in the list.
    const Reply generated
        = service("GET", QStringLiteral("/generate/%1/%2").arg(qstr(demo::kCreatorApiKey)).arg(demo::kBulkListing));
    QCOMPARE(generated.status, 200);
    const std::string made = generated.json()["code"].get<std::string>();
    QVERIFY(!texts.contains(made));
    // One code per listing is enough to see it, because a new code has to come first.
    const Json newest
        = listingIn(service("GET", QStringLiteral("/portal/codes?limit=1"), session).json(), demo::kBulkListing);
    QVERIFY(newest.is_object());
    QCOMPARE(newest["count"].get<int>(), demo::kBulkCodeCount + 1);
    QCOMPARE(newest["codes"][0]["code"].get<std::string>(), made);
    // Ids run on across listings: the other seeded codes lie below the bulk ones, so the next id
    // is the highest plus one, while the count has grown by one.
    QCOMPARE(newest["codes"][0]["id"].get<int>(), highestId + 1);
}

void TestSandbox::discoveryEntries()
{
    // Sorts the entries by id, so the tests compare which listings appear and not the order in
    // which they were sent.
    const auto entries = [&](const QString &path) {
        QMap<int, Json> byId;
        const Reply reply = service("GET", path);
        for (const auto &entry : reply.json())
            byId.insert(entry["id"].get<int>(), entry);
        return byId;
    };
    const auto plain = entries(QStringLiteral("/discover"));
    // keys() comes in ascending order, so the expected ids have to be listed that way too.
    QCOMPARE(plain.keys(),
        (QList<int>{
            demo::kPcListing, demo::kMultiplatformListing, demo::kOtherListingEmptyUrl, demo::kOtherListingNullUrl}));
    QVERIFY(plain[demo::kPcListing]["url"].get<std::string>().starts_with("https://"));
    // An empty address and a null one are two separate cases that a client has to cope with;
    // comparing the dump keeps them apart.
    QCOMPARE(plain[demo::kOtherListingEmptyUrl]["url"].dump(), Json("").dump());
    QVERIFY(plain[demo::kOtherListingNullUrl]["url"].is_null());
    // The random form may deliver another order, which the map evens out, but not another set of
    // listings.
    QCOMPARE(entries(QStringLiteral("/discover?random")).keys(), plain.keys());
}

void TestSandbox::writesDataAndStopsCleanly()
{
    // Removed with its contents at the end of the test. It is declared before the process, which
    // is therefore destroyed first and no longer uses the directory.
    QTemporaryDir data;
    QVERIFY(data.isValid());
    SandboxProcess second;
    QVERIFY2(second.start({QStringLiteral("--data"), data.path()}), qPrintable(second.errorString()));
    // Two sandboxes run side by side, so the second has to find a port of its own.
    QVERIFY(second.port() != m_sandbox.port());
    // Read from disk while the second process is still running; a missing or unreadable file gives
    // a null image, whose size does not match.
    QImage written(data.filePath(QStringLiteral("listing-101/thumbnail.png")));
    QCOMPARE(written.size(), QSize(1200, 900));
    QVERIFY(QFileInfo(data.filePath(QStringLiteral("listing-103/avatar-android.vrca"))).size() > 1000);
    // stop() gives the exit code, and 0 means that the process ended by itself in the normal way.
    QCOMPARE(second.stop(), 0);
    QVERIFY(!second.isRunning());
}

// Provides main() with the Qt application object, whose event loop the network replies need. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(TestSandbox)
#include "tst_sandbox.moc"
