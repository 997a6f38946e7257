#pragma once

#include "header_set.h"

#include <QByteArray>
#include <QUrl>

#include <chrono>

#include <nlohmann/json.hpp>

// One request as the request rules build it.
struct HttpRequest {
    enum class BodyKind { None, Bytes, Multipart };

    QByteArray method;
    QUrl url;
    HeaderSet headers;
    BodyKind bodyKind = BodyKind::None;
    QByteArray body;

    // With no byte going either way for this long the request ends as a
    // TransportError (the relay steps, which wait while the service moves a
    // bundle, are given longer).
    std::chrono::milliseconds inactivity = defaultInactivity;
    // What is read of an answer at the most; a larger one ends the request
    // with an AnswerTooLargeError.
    qint64 maxAnswerBytes = defaultMaxAnswerBytes;

    static constexpr std::chrono::milliseconds defaultInactivity{30000};
    static constexpr qint64 defaultMaxAnswerBytes = 4 * 1024 * 1024;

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
