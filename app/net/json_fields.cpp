#include "json_fields.h"

#include "net_errors.h"

#include <cstdint>

namespace JsonFields {

void wrongKind(const char *key, const char *expected)
{
    throw KindError(QStringLiteral("\"%1\" is not %2.").arg(QString::fromUtf8(key), QString::fromLatin1(expected)));
}

void missing(const char *key)
{
    throw KindError(QStringLiteral("\"%1\" is missing.").arg(QString::fromUtf8(key)));
}

// The caller must have checked is_string(): on another kind get() throws the library's type_error,
// not KindError.
QString toQString(const Json &value)
{
    return QString::fromStdString(value.get<std::string>());
}

const Json &object(const Json &value, const char *what)
{
    if (!value.is_object())
        wrongKind(what, "an object");
    return value;
}

const Json &array(const Json &value, const char *what)
{
    if (!value.is_array())
        wrongKind(what, "an array");
    return value;
}

// The reference points into obj, so it is good only while obj lives and is not changed.
const Json &member(const Json &obj, const char *key)
{
    if (!obj.is_object())
        wrongKind(key, "in an object");
    const auto it = obj.find(key);
    if (it == obj.end())
        missing(key);
    return *it;
}

QString string(const Json &obj, const char *key)
{
    const Json &value = member(obj, key);
    if (!value.is_string())
        wrongKind(key, "a text");
    return toQString(value);
}

std::optional<QString> optionalString(const Json &obj, const char *key)
{
    if (!obj.is_object())
        wrongKind(key, "in an object");
    const auto it = obj.find(key);
    // A missing key and an explicit null both give nullopt; an empty text is still a value.
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        wrongKind(key, "a text");
    return toQString(*it);
}

bool isInteger(const Json &value)
{
    // An integer literal above the signed 64-bit range is read as unsigned
    // and would wrap round to a negative number.
    return value.is_number_integer()
        && (!value.is_number_unsigned() || value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX));
}

// Nothing is rounded or converted: 5 is read, while 5.0 and "5" are refused, and so is
// 9223372036854775808, one above the largest qint64.
qint64 integer(const Json &obj, const char *key)
{
    const Json &value = member(obj, key);
    if (!isInteger(value))
        wrongKind(key, "an integer");
    return value.get<qint64>();
}

bool boolean(const Json &obj, const char *key)
{
    const Json &value = member(obj, key);
    if (!value.is_boolean())
        wrongKind(key, "a boolean");
    return value.get<bool>();
}

QStringList stringList(const Json &obj, const char *key)
{
    const Json &value = member(obj, key);
    if (!value.is_array())
        wrongKind(key, "a list");
    QStringList out;
    for (const Json &entry : value) {
        if (!entry.is_string())
            wrongKind(key, "a list of texts");
        out << toQString(entry);
    }
    return out;
}

} // namespace JsonFields
