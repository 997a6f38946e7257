#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// A received answer: status, header fields (a name that occurred more than
// once holds its values joined by ","), and the body's bytes.
struct HttpResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Room the client leaves behind a received body, so that a parser that
    // reads a little past the end (simdjson) can take it without a copy.
    static constexpr qsizetype bodyReadAhead = 64;

    // Success is status 200 and nothing else.
    bool ok() const { return status == 200; }

    // A header's value by case-insensitive name.
    std::optional<QByteArray> header(QByteArrayView name) const;

    // The body decoded by the charset of the Content-Type, ISO-8859-1 when
    // there is none or it is unknown. Throws DecodeError on invalid bytes.
    QString text() const;

    // The decoded body parsed as JSON. Throws DecodeError or JsonError, the
    // latter also for arrays and objects nested more than maxNestingDepth
    // levels deep.
    nlohmann::ordered_json json() const;
    static constexpr int maxNestingDepth = 64;
    // The text json() parses: the decoded body as UTF-8 (DecodeError as
    // text() throws it).
    QByteArray jsonText() const;
    // JSON text parsed as json() parses it, the nesting bound included;
    // every parser failure is JsonError.
    static nlohmann::ordered_json parseJson(const QByteArray &utf8);

    // Joins fields that occurred more than once: each value without trailing
    // white space, joined by "," with no space.
    static QList<QPair<QByteArray, QByteArray>> joinRepeated(const QList<QPair<QByteArray, QByteArray>> &fields);
};
