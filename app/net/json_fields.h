#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>

// Strict readers of decoded JSON: a missing key or a value of another kind
// throws KindError naming the key. "Integer" means a JSON integer literal.
namespace JsonFields {

using Json = nlohmann::ordered_json;

const Json &object(const Json &value, const char *what);
const Json &array(const Json &value, const char *what);
const Json &member(const Json &object, const char *key);

QString string(const Json &object, const char *key);
std::optional<QString> optionalString(const Json &object, const char *key);
qint64 integer(const Json &object, const char *key);
bool boolean(const Json &object, const char *key);
QStringList stringList(const Json &object, const char *key);

QString toQString(const Json &value);
// A JSON integer literal that fits a signed 64-bit integer.
bool isInteger(const Json &value);

// The errors above, for readers that walk another parser's values and must
// fail in the same words: `key` is not `expected` ("an integer"), or is
// missing.
[[noreturn]] void wrongKind(const char *key, const char *expected);
[[noreturn]] void missing(const char *key);

} // namespace JsonFields
