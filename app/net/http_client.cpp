#include "http_client.h"

#include "net_errors.h"
#include "network_gate.h"
#include "one_shot_body.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRandomGenerator>

#include <algorithm>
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

// The most Qt holds of an answer between two reads of ours.
constexpr qint64 readBufferBytes = 1024 * 1024;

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

// Whether an answer of `reply` that announced its length announced more than
// `limit` bytes.
bool announcedAbove(const QNetworkReply &reply, qint64 limit)
{
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    return announced.isValid() && announced.toLongLong() > limit;
}

// A reply of Qt's own, passed on to a loader that reads it whole once it has
// ended (the QML engine's images) by the rules every answer meets: a redirect
// is a failure, not followed (the image loader follows one itself whatever
// the manager's policy, so it never sees the target), and a body that
// announces or holds more than the bound ends with an error as it arrives.
class RuledReply final : public QNetworkReply {
public:
    RuledReply(QNetworkReply *inner, qint64 limit, QObject *parent)
        : QNetworkReply(parent)
        , m_inner(inner)
        , m_limit(limit)
    {
        // Owned here, outside the manager's children: the manager deletes
        // every reply it finds among them, and would delete it twice.
        inner->setParent(nullptr);
        setOperation(inner->operation());
        setRequest(inner->request());
        setUrl(inner->url());
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        // A byte more than the bound, so that a body above it shows.
        inner->setReadBufferSize(limit + 1);
        connect(inner, &QNetworkReply::metaDataChanged, this, [this] { takeMetaData(); });
        connect(inner, &QNetworkReply::readyRead, this, [this] {
            if (m_refused)
                return;
            if (m_inner->bytesAvailable() > m_limit)
                refuse(QStringLiteral("The answer was larger than %1 bytes.").arg(m_limit));
            else
                emit readyRead();
        });
        connect(inner, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
            if (!m_refused)
                emit downloadProgress(received, total);
        });
        connect(inner, &QNetworkReply::finished, this, [this] { end(); });
    }

    void abort() override
    {
        if (isFinished())
            return;
        m_inner->abort();
    }
    void close() override
    {
        abort();
        QNetworkReply::close();
    }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return QNetworkReply::bytesAvailable() + m_inner->bytesAvailable(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_refused)
            return -1;
        const qint64 read = m_inner->read(data, maxSize);
        // The end of a finished reply's body, not a failure.
        return read < 0 && isFinished() ? 0 : read;
    }

private:
    void takeMetaData()
    {
        if (m_refused)
            return;
        if (m_inner->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid())
            return refuse(QStringLiteral("Redirects are not followed."));
        if (announcedAbove(*m_inner, m_limit))
            return refuse(QStringLiteral("The answer was larger than %1 bytes.").arg(m_limit));
        for (const auto &[name, value] : m_inner->rawHeaderPairs())
            setRawHeader(name, value);
        for (const auto attribute : {QNetworkRequest::HttpStatusCodeAttribute,
                 QNetworkRequest::HttpReasonPhraseAttribute, QNetworkRequest::SourceIsFromCacheAttribute,
                 QNetworkRequest::ConnectionEncryptedAttribute, QNetworkRequest::Http2WasUsedAttribute})
            setAttribute(attribute, m_inner->attribute(attribute));
        emit metaDataChanged();
    }

    void refuse(const QString &reason)
    {
        m_refused = true;
        setError(QNetworkReply::UnknownContentError, reason);
        // Ends the inner reply, whose end ends this one.
        m_inner->abort();
    }

    void end()
    {
        if (isFinished())
            return;
        if (!m_refused && m_inner->error() != QNetworkReply::NoError)
            setError(m_inner->error(), m_inner->errorString());
        setFinished(true);
        if (error() != QNetworkReply::NoError)
            emit errorOccurred(error());
        emit finished();
    }

    std::unique_ptr<QNetworkReply> m_inner;
    qint64 m_limit;
    bool m_refused = false;
};

class RuledManager final : public QNetworkAccessManager {
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &original, QIODevice *outgoing) override
    {
        // The cookie jar and the inactivity time-out are the manager's (see
        // applyRules); only the redirect policy is set again, since a loader
        // may ask for another one on its request.
        QNetworkRequest request(original);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        QNetworkReply *inner = QNetworkAccessManager::createRequest(operation, request, outgoing);
        return new RuledReply(inner, HttpRequest::defaultMaxAnswerBytes, this);
    }
};

} // namespace

namespace HttpClient {

QNetworkAccessManager *ruledManager(QObject *parent)
{
    auto *manager = new RuledManager(parent);
    applyRules(*manager);
    return manager;
}

void applyRules(QNetworkAccessManager &manager)
{
    manager.setCookieJar(new NoCookies(&manager));
    manager.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager.setTransferTimeout(int(HttpRequest::defaultInactivity.count()));
}

QNetworkAccessManager &manager()
{
    static QNetworkAccessManager *instance = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        applyRules(*m);
        return m;
    }();
    return *instance;
}

namespace {

// The most of a reply's body that is read, once its status is known.
using BodyLimit = std::function<qint64(const QNetworkReply &)>;

// Sends the request by the rules every request follows; the caller owns the
// reply and reads it, keeping to `bodyLimit` as each piece arrives. An
// answer that announces more than that is cut off before its body is read,
// and `tooLarge` says so.
QNetworkReply *dispatch(const HttpRequest &request, const std::shared_ptr<bool> &tooLarge, BodyLimit bodyLimit)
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
    // Qt reads on only while its own buffer has room, so a server that sends
    // faster than this thread reads piles nothing up between our reads.
    raw->setReadBufferSize(readBufferBytes);
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, tooLarge, bodyLimit = std::move(bodyLimit)] {
        if (!*tooLarge && announcedAbove(*raw, bodyLimit(*raw))) {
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
    const qint64 limit = request.maxAnswerBytes;
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        dispatch(request, tooLarge, [limit](const QNetworkReply &) { return limit; }));
    QNetworkReply *raw = reply.get();
    // The body is gathered while it arrives, so that nothing is left to copy
    // once the last byte is in: a large answer is read sooner.
    QByteArray body;
    const auto gather = [raw, &body, limit, tooLarge] {
        const qint64 available = raw->bytesAvailable();
        if (available <= 0 || *tooLarge)
            return;
        // Checked before the piece is taken: the body never grows past the
        // bound, and a length announced above it is refused even when its
        // first piece comes before the announcement is handled.
        if (body.size() + available > limit || (body.isEmpty() && announcedAbove(*raw, limit))) {
            *tooLarge = true;
            raw->abort();
            return;
        }
        if (body.isEmpty()) {
            const qint64 announced = raw->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0)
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
    // Only a 200's body is the content; another status's body is an answer
    // like any other, kept in memory within the usual bound.
    const auto isContent = [](const QNetworkReply &reply) {
        return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    };
    const qint64 contentLimit = request.maxAnswerBytes;
    const auto bodyLimit = [isContent, contentLimit](const QNetworkReply &reply) {
        return isContent(reply) ? contentLimit : std::min(contentLimit, HttpRequest::defaultMaxAnswerBytes);
    };
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(dispatch(request, tooLarge, bodyLimit));
    QNetworkReply *raw = reply.get();
    const auto writeFailed = std::make_shared<bool>(false);
    const auto other = std::make_shared<QByteArray>();
    const auto received = std::make_shared<qint64>(0);
    const auto drain = [raw, &sink, isContent, bodyLimit, writeFailed, tooLarge, other, received] {
        if (*writeFailed || *tooLarge)
            return;
        const qint64 limit = bodyLimit(*raw);
        if (*received == 0 && raw->bytesAvailable() > 0 && announcedAbove(*raw, limit)) {
            *tooLarge = true;
            raw->abort();
            return;
        }
        // In pieces however much arrived while the event loop was busy: a
        // sink that hashes or unpacks as it goes never takes the whole file
        // in one call. A piece that would cross the bound is not taken.
        while (raw->bytesAvailable() > 0) {
            const qint64 size = std::min(raw->bytesAvailable(), downloadPieceBytes);
            if (*received + size > limit) {
                *tooLarge = true;
                raw->abort();
                return;
            }
            const QByteArray piece = raw->read(size);
            *received += piece.size();
            if (!isContent(*raw)) {
                other->append(piece);
                continue;
            }
            if (sink.write(piece) != piece.size()) {
                *writeFailed = true;
                raw->abort();
                return;
            }
        }
    };
    const auto reading = QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
    const auto progressing = QObject::connect(
        raw, &QNetworkReply::downloadProgress, raw, [raw, isContent, progress](qint64 got, qint64 total) {
            if (progress && isContent(*raw))
                progress(got, total);
        });
    co_await qCoro(raw).waitForFinished();
    drain();
    QObject::disconnect(reading);
    QObject::disconnect(progressing);
    if (*writeFailed)
        throw WriteError(QStringLiteral("The download could not be written: %1").arg(sink.errorString()));
    HttpResponse response = settle(*raw, request, *tooLarge);
    if (!isContent(*raw))
        response.body = *other;
    co_return response;
}

} // namespace HttpClient
