#include "creator/codes/code_list_reader.h"

#include "net/http_response.h"
#include "net/json_fields.h"

#include <QMutex>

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

QString string(const Field &field, const char *key)
{
    const element &value = member(field, key);
    if (!value.is_string())
        JsonFields::wrongKind(key, "a text");
    const std::string_view text = value.get_string().value_unsafe();
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

bool boolean(const Field &field, const char *key)
{
    const element &value = member(field, key);
    if (!value.is_bool())
        JsonFields::wrongKind(key, "a boolean");
    return value.get_bool().value_unsafe();
}

Code flatCode(const element &value)
{
    static constexpr std::array<std::string_view, 5> keys{"id", "code", "created", "used", "user"};
    requireObject(value, "code");
    const auto field = members(value, keys);
    Code code;
    code.id = integer(field[0], "id");
    code.code = string(field[1], "code");
    code.created = string(field[2], "created");
    code.used = boolean(field[3], "used");
    code.user = string(field[4], "user");
    return code;
}

AvatarCodeList listing(const element &value)
{
    static constexpr std::array<std::string_view, 4> keys{"id", "name", "codes", "count"};
    requireObject(value, "listing");
    const auto field = members(value, keys);
    AvatarCodeList list;
    list.id = integer(field[0], "id");
    list.name = string(field[1], "name");
    if (field[2] && !field[2]->is_null()) {
        if (!field[2]->is_array())
            JsonFields::wrongKind("codes", "an array");
        const simdjson::dom::array codes = field[2]->get_array().value_unsafe();
        list.codes.reserve(qsizetype(codes.size()));
        for (const element code : codes)
            list.codes.append(flatCode(code));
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

// The parser and a padded copy of the text, kept between lists: a list of
// this size is read in a few milliseconds once its memory is at hand, and
// most of a first read is the system handing out fresh pages.
struct FastParser {
    FastParser()
    {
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
        fast.padded.resize(size + simdjson::SIMDJSON_PADDING);
        std::copy(json.cbegin(), json.cend(), fast.padded.begin());
        element document;
        if (fast.parser.parse(fast.padded.data(), size, false).get(document) == simdjson::SUCCESS)
            return listings(document);
    }
    // Malformed, or beyond what the fast parser takes (an integer too large
    // for 64 bits, a byte order mark, deep nesting): the general parser
    // reads or refuses it.
    return AvatarCodeList::fromJsonList(HttpResponse::parseJson(json));
}
