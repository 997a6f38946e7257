#include "http_response.h"

#include "net_errors.h"

#include <QStringDecoder>

#include <simdjson.h>

namespace {

QByteArray charsetOf(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return {};
    const QList<QByteArray> parts = contentType->split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        const qsizetype eq = parameter.indexOf('=');
        if (eq < 0 || parameter.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QByteArray trimmedRight(QByteArray value)
{
    while (!value.isEmpty() && QChar::isSpace(uchar(value.back())))
        value.chop(1);
    return value;
}

// Whether JSON text opens more than `limit` arrays and objects inside one
// another; brackets inside strings are text.
bool nestsDeeperThan(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto &field : headers)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0)
            return field.second;
    return std::nullopt;
}

QString HttpResponse::text() const
{
    const QByteArray charset = charsetOf(header("content-type"));
    QStringDecoder decoder(charset.isEmpty() ? QByteArray("ISO-8859-1") : charset, QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Latin1, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(body);
    if (decoder.hasError())
        throw DecodeError(QStringLiteral("The answer is not valid %1 text.").arg(QString::fromLatin1(decoder.name())));
    return decoded;
}

nlohmann::ordered_json HttpResponse::json() const
{
    return parseJson(jsonText());
}

QByteArray HttpResponse::jsonText() const
{
    // A UTF-8 body that is valid and has no byte order mark (which the
    // decoder drops) is already the text: no copy, however large the answer.
    const QByteArray charset = charsetOf(header("content-type")).toLower();
    const bool utf8Already = charset == "utf-8" && !body.startsWith("\xEF\xBB\xBF")
        && simdjson::validate_utf8(body.constData(), std::size_t(body.size()));
    return utf8Already ? body : text().toUtf8();
}

nlohmann::ordered_json HttpResponse::parseJson(const QByteArray &utf8)
{
    // Copying or writing a parsed value recurses once per level, so a few
    // hundred kilobytes of brackets would exhaust the stack wherever an
    // answer's part is copied. Our answers nest a few levels.
    if (nestsDeeperThan(utf8, maxNestingDepth))
        throw JsonError(QStringLiteral("The answer is nested more than %1 levels deep.").arg(maxNestingDepth));
    try {
        return nlohmann::ordered_json::parse(utf8.constBegin(), utf8.constEnd());
    } catch (const nlohmann::json::parse_error &error) {
        // Only the position: the parser's own text quotes the answer, which
        // may hold a session token.
        throw JsonError(QStringLiteral("The answer is not valid JSON (at byte %1).").arg(error.byte));
    } catch (const nlohmann::json::exception &error) {
        // A number out of range, for one.
        throw JsonError(QStringLiteral("The answer is not usable JSON (error %1).").arg(error.id));
    }
}

QList<QPair<QByteArray, QByteArray>> HttpResponse::joinRepeated(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QList<QPair<QByteArray, QByteArray>> joined;
    for (const auto &field : fields) {
        const QByteArray value = trimmedRight(field.second);
        auto existing = std::find_if(joined.begin(), joined.end(),
            [&](const auto &seen) { return seen.first.compare(field.first, Qt::CaseInsensitive) == 0; });
        if (existing == joined.end())
            joined.append({field.first, value});
        else
            existing->second += ',' + value;
    }
    return joined;
}
