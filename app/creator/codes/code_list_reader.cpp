#include "code_list_reader.h"

#include "http_response.h"
#include "json_fields.h"

#include <QMutex>
#include <QScopeGuard>

#include <simdjson.h>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;
using Field = std::optional<element>;

// The members of `object` named by `keys`, in that order. When a key occurs
// more than once the last value counts, as in the general parser's documents.
template<std::size_t N> std::array<Field, N> members(const element &object, const std::array<std::string_view, N> &keys)
{
    std::array<Field, N> found;
    // Named: a range over the parser's result object would outlive it.
    const simdjson::dom::object fields = object.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair field : fields)
        for (std::size_t i = 0; i < N; ++i)
            if (field.key == keys[i])
                found[i] = field.value;
    return found;
}

const element &member(const Field &field, const char *key)
{
    if (!field)
        JsonFields::missing(key);
    return *field;
}

void requireObject(const element &value, const char *what)
{
    if (!value.is_object())
        JsonFields::wrongKind(what, "an object");
}

qint64 integer(const Field &field, const char *key)
{
    const element &value = member(field, key);
    // A literal above the signed range is unsigned here and refused, as a
    // fraction or an exponent is.
    if (value.type() != element_type::INT64)
        JsonFields::wrongKind(key, "an integer");
    return value.get_int64().value_unsafe();
}

// Already checked as UTF-8 by the parser, so kept as it stands.
std::string_view string(const Field &field, const char *key)
{
    const element &value = member(field, key);
    if (!value.is_string())
        JsonFields::wrongKind(key, "a text");
    return value.get_string().value_unsafe();
}

bool boolean(const Field &field, const char *key)
{
    const element &value = member(field, key);
    if (!value.is_bool())
        JsonFields::wrongKind(key, "a boolean");
    return value.get_bool().value_unsafe();
}

struct FlatCode {
    qint64 id;
    std::string_view code;
    std::string_view created;
    bool used;
    std::string_view user;
};

FlatCode flatCode(const element &value)
{
    static constexpr std::array<std::string_view, 5> keys{"id", "code", "created", "used", "user"};
    requireObject(value, "code");
    const auto field = members(value, keys);
    // Read in the order of the key table, so the first fault named is the
    // one the general reader names.
    const qint64 id = integer(field[0], "id");
    const std::string_view code = string(field[1], "code");
    const std::string_view created = string(field[2], "created");
    const bool used = boolean(field[3], "used");
    return {id, code, created, used, string(field[4], "user")};
}

// Every code checked, then room for exactly those codes: an array's length
// says nothing until its elements are known to be codes.
void appendFlatCodes(CodeBlock &codes, const simdjson::dom::array &values)
{
    qsizetype rows = 0;
    qsizetype textBytes = 0;
    for (const element value : values) {
        const FlatCode code = flatCode(value);
        textBytes += qsizetype(code.code.size() + code.created.size() + code.user.size());
        ++rows;
    }
    codes.reserve(rows, textBytes);
    for (const element value : values) {
        const FlatCode code = flatCode(value);
        codes.append(code.id, code.code, code.created, code.used, code.user);
    }
}

AvatarCodeList listing(const element &value)
{
    static constexpr std::array<std::string_view, 4> keys{"id", "name", "codes", "count"};
    requireObject(value, "listing");
    const auto field = members(value, keys);
    AvatarCodeList list;
    list.id = integer(field[0], "id");
    list.name = QString::fromUtf8(string(field[1], "name"));
    if (field[2] && !field[2]->is_null()) {
        if (!field[2]->is_array())
            JsonFields::wrongKind("codes", "an array");
        appendFlatCodes(list.codes, field[2]->get_array().value_unsafe());
    }
    list.count = integer(field[3], "count");
    return list;
}

QList<AvatarCodeList> listings(const element &document)
{
    if (!document.is_array())
        JsonFields::wrongKind("listings", "an array");
    QList<AvatarCodeList> lists;
    const simdjson::dom::array entries = document.get_array().value_unsafe();
    for (const element entry : entries)
        lists.append(listing(entry));
    return lists;
}

static_assert(simdjson::SIMDJSON_PADDING <= std::size_t(HttpResponse::bodyReadAhead));

// The parser's buffers come to about fifteen times the text they last read.
// Those of a list up to this size are kept for the next one; after a larger
// list (a hundred thousand codes, or an answer near its bound) they are
// given back, so that a large list costs its memory only while it is read.
constexpr std::size_t keptTextBytes = std::size_t(1) << 20;

// The parser, and a padded copy for text without room behind it.
struct FastParser {
    FastParser() { reset(); }
    void reset()
    {
        parser = simdjson::dom::parser();
        std::vector<char>().swap(padded);
        // Text nested deeper than the general reader takes is left to it,
        // so that it is refused in the same words.
        usable = parser.allocate(4096, HttpResponse::maxNestingDepth) == simdjson::SUCCESS;
    }
    bool usable = false;
    QMutex lock;
    simdjson::dom::parser parser;
    std::vector<char> padded;
};

FastParser &fastParser()
{
    static FastParser shared;
    return shared;
}

} // namespace

QList<AvatarCodeList> CodeListReader::read(const QByteArray &json)
{
    {
        FastParser &fast = fastParser();
        QMutexLocker locked(&fast.lock);
        if (!fast.usable)
            return AvatarCodeList::fromJsonList(HttpResponse::parseJson(json));
        const std::size_t size = std::size_t(json.size());
        // Read or refused, a large text's buffers go once its records are made.
        const auto release = qScopeGuard([&fast, size] {
            if (size > keptTextBytes)
                fast.reset();
        });
        // The client leaves room behind a body; text from elsewhere is copied.
        const char *text = json.constData();
        if (json.capacity() - json.size() < qsizetype(simdjson::SIMDJSON_PADDING)) {
            fast.padded.resize(size + simdjson::SIMDJSON_PADDING);
            std::copy(json.cbegin(), json.cend(), fast.padded.begin());
            text = fast.padded.data();
        }
        element document;
        if (fast.parser.parse(text, size, false).get(document) == simdjson::SUCCESS)
            return listings(document);
    }
    // Malformed, or beyond what the fast parser takes (an integer too large
    // for 64 bits, a byte order mark, deep nesting): the general parser
    // reads or refuses it.
    return AvatarCodeList::fromJsonList(HttpResponse::parseJson(json));
}
