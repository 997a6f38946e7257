#pragma once

#include "net/header_set.h"

#include <QByteArray>
#include <QUrl>

#include <nlohmann/json.hpp>

// One request as the request rules build it.
struct HttpRequest {
    enum class BodyKind { None, Bytes, Multipart };

    QByteArray method;
    QUrl url;
    HeaderSet headers;
    BodyKind bodyKind = BodyKind::None;
    QByteArray body;

    // Multipart: one file part.
    QString partName;
    QString fileName;
    QString fileContentType;

    static HttpRequest get(const QUrl &url, HeaderSet headers = {});
    static HttpRequest post(const QUrl &url, HeaderSet headers = {});
    static HttpRequest put(const QUrl &url, HeaderSet headers = {});

    // Compact JSON, members in the document's order. With the application's
    // own "Content-Type" it goes out as "application/json; charset=utf-8",
    // without one as "text/plain; charset=utf-8".
    HttpRequest &jsonBody(const nlohmann::ordered_json &document, bool withContentType = true);
    // "Content-Type: application/json" and an empty body.
    HttpRequest &emptyJsonBody();
    // An HTML form of one field.
    HttpRequest &formBody(const QString &field, const QString &value);
    // A multipart form with one file part.
    HttpRequest &fileBody(
        const QString &part, const QString &file, const QString &contentType, const QByteArray &bytes);
};
