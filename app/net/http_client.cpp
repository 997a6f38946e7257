#include "http_client.h"

#include "net/net_errors.h"
#include "net/network_gate.h"
#include "net/one_shot_body.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <memory>

namespace {

// Cookies are handled by hand (the VRChat session keeps its own); the
// manager must neither store nor send any.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

struct LaterDeleter {
    void operator()(QObject *object) const { object->deleteLater(); }
};

QNetworkRequest networkRequest(const HttpRequest &request)
{
    QNetworkRequest out(request.url);
    out.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    out.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    out.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    out.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Qt's transfer time-out restarts with every byte sent or received: it
    // ends a request only after that long without any.
    out.setTransferTimeout(int(request.inactivity.count()));
    for (const auto &[name, value] : request.headers)
        out.setRawHeader(name.toUtf8(), value.toUtf8());
    return out;
}

struct MultipartForm {
    QByteArray contentType;
    QByteArray bytes;
};

// A form of one file part, written out whole so that it can go through a
// body that is read once.
MultipartForm multipart(const HttpRequest &request)
{
    // A boundary the file's bytes are checked not to contain.
    QByteArray boundary;
    do {
        boundary = "vesk-" + QByteArray::number(QRandomGenerator::system()->generate64(), 36)
            + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    } while (request.body.contains(boundary));
    // Quotes and line breaks in a name are escaped as browsers do.
    const auto quoted = [](const QString &text) {
        QByteArray value = text.toUtf8();
        value.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
        return value;
    };
    QByteArray bytes;
    bytes += "--" + boundary + "\r\n";
    bytes += "Content-Type: " + quoted(request.fileContentType) + "\r\n";
    bytes += "Content-Disposition: form-data; name=\"" + quoted(request.partName) + "\"; filename=\""
        + quoted(request.fileName) + "\"\r\n\r\n";
    bytes += request.body;
    bytes += "\r\n--" + boundary + "--\r\n";
    return {"multipart/form-data; boundary=\"" + boundary + "\"", bytes};
}

// Qt joins repeated fields itself, Set-Cookie with a line feed and others
// with ", ". Set-Cookie values are split again and joined by the rule.
QList<QPair<QByteArray, QByteArray>> responseHeaders(const QNetworkReply &reply)
{
    QList<QPair<QByteArray, QByteArray>> fields;
    for (const auto &[name, value] : reply.rawHeaderPairs()) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            for (const QByteArray &cookie : value.split('\n'))
                fields.append({name, cookie});
        } else {
            fields.append({name, value});
        }
    }
    return HttpResponse::joinRepeated(fields);
}

} // namespace

namespace HttpClient {

QNetworkAccessManager &manager()
{
    static QNetworkAccessManager *instance = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setCookieJar(new NoCookies(m));
        m->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return m;
    }();
    return *instance;
}

namespace {

// Sends the request by the rules every request follows; the caller owns the
// reply. An answer that says or turns out to be larger than allowed is cut
// off, and `tooLarge` says so.
QNetworkReply *dispatch(const HttpRequest &request, const std::shared_ptr<bool> &tooLarge)
{
    for (const auto &[name, value] : request.headers) {
        if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') || value.contains(u'\n'))
            throw HeaderValueError(
                QStringLiteral("Refused the header \"%1\": it holds a line break.").arg(name.left(64)));
    }
    QNetworkRequest outgoing = networkRequest(request);
    // Every body, even an empty one, goes out through a body that cannot be
    // rewound, so that Qt cannot send the request a second time.
    outgoing.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    QByteArray bytes = request.body;
    if (request.bodyKind == HttpRequest::BodyKind::Multipart) {
        const MultipartForm form = multipart(request);
        outgoing.setHeader(QNetworkRequest::ContentTypeHeader, form.contentType);
        bytes = form.bytes;
    }
    outgoing.setHeader(QNetworkRequest::ContentLengthHeader, bytes.size());
    auto *body = new OneShotBody(std::move(bytes));
    QNetworkReply *raw = manager().sendCustomRequest(outgoing, request.method, body);
    body->setParent(raw);
    const qint64 limit = request.maxAnswerBytes;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, limit, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > limit || total > limit)) {
            *tooLarge = true;
            raw->abort();
        }
    });
    return raw;
}

// The answer of a finished reply, without its body; throws when none came.
HttpResponse settle(QNetworkReply &reply, const HttpRequest &request, bool tooLarge)
{
    if (tooLarge)
        throw AnswerTooLargeError(QStringLiteral("The answer was larger than %1 bytes.").arg(request.maxAnswerBytes));
    if (reply.error() == QNetworkReply::OperationCanceledError)
        throw TransportError(
            QStringLiteral("No answer: nothing came for %1 s.").arg(double(request.inactivity.count()) / 1000.0));
    // Qt's wording for a refused resend is "Unknown error".
    if (reply.error() == QNetworkReply::ContentReSendError)
        throw TransportError(QStringLiteral("No answer: the connection closed before one came."));
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportError(reply.errorString());
    HttpResponse response;
    response.status = status.toInt();
    response.headers = responseHeaders(reply);
    return response;
}

} // namespace

QCoro::Task<HttpResponse> send(HttpRequest request)
{
    if (!NetworkGate::isOpen()) {
        auto opened = NetworkGate::opened();
        co_await std::move(opened);
    }
    const auto tooLarge = std::make_shared<bool>(false);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(dispatch(request, tooLarge));
    QNetworkReply *raw = reply.get();
    // The body is gathered while it arrives, so that nothing is left to copy
    // once the last byte is in: a large answer is read sooner.
    QByteArray body;
    const qint64 limit = request.maxAnswerBytes;
    const auto gather = [raw, &body, limit] {
        const qint64 available = raw->bytesAvailable();
        if (available <= 0)
            return;
        if (body.isEmpty()) {
            const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= limit)
                body.reserve(qsizetype(announced) + HttpResponse::bodyReadAhead);
        }
        body.append(raw->read(available));
        // Room behind the body however it grew, announced or not.
        if (body.capacity() - body.size() < HttpResponse::bodyReadAhead)
            body.reserve(body.size() + HttpResponse::bodyReadAhead);
    };
    const auto reading = QObject::connect(raw, &QNetworkReply::readyRead, raw, gather);
    co_await qCoro(raw).waitForFinished();
    QObject::disconnect(reading);
    HttpResponse response = settle(*raw, request, *tooLarge);
    gather();
    response.body = std::move(body);
    co_return response;
}

QCoro::Task<HttpResponse> download(HttpRequest request, QIODevice &sink, Progress progress)
{
    if (!NetworkGate::isOpen()) {
        auto opened = NetworkGate::opened();
        co_await std::move(opened);
    }
    const auto tooLarge = std::make_shared<bool>(false);
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(dispatch(request, tooLarge));
    QNetworkReply *raw = reply.get();
    // Only a 200's body is the content; another status's body is an answer
    // like any other, kept in memory within the usual bound.
    const auto isContent = [raw] { return raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200; };
    const auto writeFailed = std::make_shared<bool>(false);
    const auto other = std::make_shared<QByteArray>();
    const auto drain = [raw, &sink, isContent, writeFailed, other] {
        if (*writeFailed)
            return;
        if (!isContent()) {
            const QByteArray chunk = raw->readAll();
            if (other->size() + chunk.size() <= HttpRequest::defaultMaxAnswerBytes)
                other->append(chunk);
            return;
        }
        // In pieces however much arrived while the event loop was busy: a
        // sink that hashes or unpacks as it goes never takes the whole file
        // in one call.
        while (raw->bytesAvailable() > 0) {
            const QByteArray piece = raw->read(downloadPieceBytes);
            if (sink.write(piece) != piece.size()) {
                *writeFailed = true;
                raw->abort();
                return;
            }
        }
    };
    const auto reading = QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    const auto progressing = QObject::connect(
        raw, &QNetworkReply::downloadProgress, raw, [isContent, progress](qint64 received, qint64 total) {
            if (progress && isContent())
                progress(received, total);
        });
    co_await qCoro(raw).waitForFinished();
    drain();
    QObject::disconnect(reading);
    QObject::disconnect(progressing);
    if (*writeFailed)
        throw WriteError(QStringLiteral("The download could not be written: %1").arg(sink.errorString()));
    HttpResponse response = settle(*raw, request, *tooLarge);
    if (!isContent())
        response.body = *other;
    co_return response;
}

} // namespace HttpClient
