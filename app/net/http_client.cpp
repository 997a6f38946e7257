#include "http_client.h"

#include "net/net_errors.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>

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

QHttpMultiPart *multipart(const HttpRequest &request)
{
    auto *form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    QString disposition = QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"");
    part.setHeader(QNetworkRequest::ContentDispositionHeader, disposition.arg(request.partName, request.fileName));
    part.setHeader(QNetworkRequest::ContentTypeHeader, request.fileContentType);
    part.setBody(request.body);
    form->append(part);
    return form;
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

QCoro::Task<HttpResponse> send(HttpRequest request)
{
    for (const auto &[name, value] : request.headers) {
        if (name.contains(u'\r') || name.contains(u'\n') || value.contains(u'\r') || value.contains(u'\n'))
            throw HeaderValueError(
                QStringLiteral("Refused the header \"%1\": it holds a line break.").arg(name.left(64)));
    }
    QNetworkRequest outgoing = networkRequest(request);
    QNetworkReply *raw = nullptr;
    switch (request.bodyKind) {
    case HttpRequest::BodyKind::None:
        raw = manager().sendCustomRequest(outgoing, request.method);
        break;
    case HttpRequest::BodyKind::Bytes:
        outgoing.setHeader(QNetworkRequest::ContentLengthHeader, request.body.size());
        raw = manager().sendCustomRequest(outgoing, request.method, request.body);
        break;
    case HttpRequest::BodyKind::Multipart: {
        QHttpMultiPart *form = multipart(request);
        raw = manager().sendCustomRequest(outgoing, request.method, form);
        form->setParent(raw);
        break;
    }
    }
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(raw);
    // An answer that says or turns out to be larger than allowed is cut off
    // instead of read into memory.
    const auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = request.maxAnswerBytes;
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, limit, tooLarge](qint64 received, qint64 total) {
        if (!*tooLarge && (received > limit || total > limit)) {
            *tooLarge = true;
            raw->abort();
        }
    });
    co_await qCoro(reply.get()).waitForFinished();

    if (*tooLarge)
        throw AnswerTooLargeError(QStringLiteral("The answer was larger than %1 bytes.").arg(limit));
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw TransportError(
            QStringLiteral("No answer: nothing came for %1 s.").arg(double(request.inactivity.count()) / 1000.0));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throw TransportError(reply->errorString());

    HttpResponse response;
    response.status = status.toInt();
    response.headers = responseHeaders(*reply);
    response.body = reply->readAll();
    co_return response;
}

} // namespace HttpClient
