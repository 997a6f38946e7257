/*
 * Builds requests by value: a private maker fills in method, address and headers, and the body
 * setters then change the request in place and return it, so calls can be chained. Each setter
 * replaces the bytes and kind an earlier one left, so the last call decides the body.
 */
#include "http_request.h"

namespace {

HttpRequest make(const QByteArray &method, const QUrl &url, HeaderSet headers)
{
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    return request;
}

QByteArray formEncode(const QString &text)
{
    // application/x-www-form-urlencoded: blanks become "+", everything but
    // the unreserved characters is percent-encoded.
    QByteArray encoded = QUrl::toPercentEncoding(text, " ");
    // A literal "+" is already "%2B" here, so it stays distinct from a blank: "a b+c" turns into
    // "a+b%2Bc".
    encoded.replace(' ', '+');
    return encoded;
}

} // namespace

HttpRequest HttpRequest::get(const QUrl &url, HeaderSet headers)
{
    return make("GET", url, std::move(headers));
}

HttpRequest HttpRequest::post(const QUrl &url, HeaderSet headers)
{
    return make("POST", url, std::move(headers));
}

HttpRequest HttpRequest::put(const QUrl &url, HeaderSet headers)
{
    return make("PUT", url, std::move(headers));
}

HttpRequest &HttpRequest::jsonBody(const nlohmann::ordered_json &document, bool withContentType)
{
    // Serialized before any member changes: dump() throws on a string that is not valid UTF-8, and
    // the request is then left as it was.
    const std::string text = document.dump();
    bodyKind = BodyKind::Bytes;
    body = QByteArray::fromStdString(text);
    Headers::set(headers, QStringLiteral("Content-Type"),
        withContentType ? QStringLiteral("application/json; charset=utf-8")
                        : QStringLiteral("text/plain; charset=utf-8"));
    return *this;
}

HttpRequest &HttpRequest::emptyJsonBody()
{
    bodyKind = BodyKind::Bytes;
    body.clear();
    Headers::set(headers, QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    return *this;
}

HttpRequest &HttpRequest::formBody(const QString &field, const QString &value)
{
    bodyKind = BodyKind::Bytes;
    body = formEncode(field) + '=' + formEncode(value);
    Headers::set(
        headers, QStringLiteral("Content-Type"), QStringLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    return *this;
}

HttpRequest &HttpRequest::fileBody(
    const QString &part, const QString &file, const QString &contentType, const QByteArray &bytes)
{
    // Unlike the other setters, this one leaves the headers alone; the file's type is kept apart
    // in fileContentType.
    bodyKind = BodyKind::Multipart;
    partName = part;
    fileName = file;
    fileContentType = contentType;
    body = bytes;
    return *this;
}
