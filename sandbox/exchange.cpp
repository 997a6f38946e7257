/*
 * Turns a raw request target into path, query and decoded segments, answers routing and header
 * questions about it, and writes JSON replies. splitTarget has to run first, because the route
 * tests read segments and the query readers read rawQuery. Splitting comes before decoding
 * throughout, so an encoded separator stays part of its value. The JSON helpers report bad input
 * through their return values.
 */
#include "exchange.h"

#include "codec.h"

#include <chrono>
#include <ctime>

// An absent header gives nullopt, a present but empty one an empty string.
std::optional<std::string> Exchange::header(std::string_view name) const
{
    for (const auto &[key, value] : headers) {
        if (codec::iequals(key, name))
            return value;
    }
    return std::nullopt;
}

std::vector<std::string> Exchange::headerValues(std::string_view name) const
{
    std::vector<std::string> values;
    for (const auto &[key, value] : headers) {
        if (codec::iequals(key, name))
            values.push_back(value);
    }
    return values;
}

// "Application/JSON; charset=utf-8" gives "application/json"; a missing header gives an empty
// string.
std::string Exchange::mediaType() const
{
    const auto value = header("Content-Type");
    if (!value)
        return {};
    const std::string_view text(*value);
    return codec::lower(codec::trim(text.substr(0, text.find(';'))));
}

namespace {

// Calls visit for each pair in order. "a=1&b&c=x=y" yields a with "1", b with nullopt and c with
// "x=y", as only the first '=' divides. An empty query still yields one pair with an empty key.
template<typename Visit> void eachQueryPair(const std::optional<std::string> &query, Visit visit)
{
    if (!query)
        return;
    std::string_view rest(*query);
    while (true) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            visit(codec::percentDecode(pair), std::optional<std::string>());
        else
            visit(codec::percentDecode(pair.substr(0, eq)),
                std::optional<std::string>(codec::percentDecode(pair.substr(eq + 1))));
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
}

} // namespace

bool Exchange::hasQueryKey(std::string_view key) const
{
    bool found = false;
    eachQueryPair(
        rawQuery, [&](const std::string &k, const std::optional<std::string> &) { found = found || k == key; });
    return found;
}

// The first match wins, so "n=1&n=2" gives "1". A key without '=' gives an empty string, which
// keeps it distinct from an absent key.
std::optional<std::string> Exchange::queryValue(std::string_view key) const
{
    std::optional<std::string> result;
    eachQueryPair(rawQuery, [&](const std::string &k, const std::optional<std::string> &v) {
        if (!result && k == key)
            result = v.value_or(std::string());
    });
    return result;
}

// "*" stands for exactly one segment: {"codes", "*"} matches /codes/7 but not /codes/7/, which
// ends in an empty third segment.
bool Exchange::is(std::string_view wantedMethod, std::initializer_list<std::string_view> pattern) const
{
    if (method != wantedMethod || segments.size() != pattern.size())
        return false;
    std::size_t i = 0;
    for (const auto piece : pattern) {
        if (piece != "*" && segments[i] != piece)
            return false;
        ++i;
    }
    return true;
}

// Compares whole segments, and "*" has no special meaning here.
bool Exchange::pathStartsWith(std::initializer_list<std::string_view> prefix) const
{
    if (segments.size() < prefix.size())
        return false;
    std::size_t i = 0;
    for (const auto piece : prefix) {
        if (segments[i++] != piece)
            return false;
    }
    return true;
}

// "/files/a%2Fb?x=1" gives the segments "files" and "a/b" and the query "x=1". rawQuery is
// assigned only when there is a '?', so it should be unset on entry.
void splitTarget(Exchange &exchange)
{
    const auto question = exchange.target.find('?');
    exchange.rawPath = exchange.target.substr(0, question);
    if (question != std::string::npos)
        exchange.rawQuery = exchange.target.substr(question + 1);
    exchange.segments.clear();
    std::string_view rest(exchange.rawPath);
    if (!rest.empty() && rest.front() == '/')
        rest.remove_prefix(1);
    // "/" has no segments at all, rather than one empty one.
    if (rest.empty())
        return;
    while (true) {
        const auto slash = rest.find('/');
        exchange.segments.push_back(codec::percentDecode(rest.substr(0, slash)));
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
}

void sendJson(httplib::Response &response, int status, const Json &body)
{
    sendJsonText(response, status, jsonText(body));
}

void sendJsonText(httplib::Response &response, int status, std::string text)
{
    // Moved rather than copied in: code lists run to megabytes.
    response.status = status;
    response.body = std::move(text);
    // set_header adds to a multimap, so an earlier Content-Type would otherwise be sent as well.
    const auto types = response.headers.equal_range("Content-Type");
    response.headers.erase(types.first, types.second);
    response.set_header("Content-Type", "application/json; charset=utf-8");
}

std::string jsonText(const Json &value)
{
    // Invalid UTF-8 becomes the replacement character; by default dump would throw on it.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The text "null" is valid JSON and returns a null value, not nullopt.
std::optional<Json> parseJson(std::string_view text)
{
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// contains has to come before [], which on a const object must not be given a missing key.
bool hasString(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_string();
}

// Accepts 5 but refuses 5.0 and "5".
bool hasInteger(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_number_integer();
}

bool hasBool(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) && object[key].is_boolean();
}

std::string nowText()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char full[48];
    // strftime has no field for fractions, so the milliseconds are appended here, padded to three
    // digits.
    std::snprintf(full, sizeof full, "%s.%03dZ", text, static_cast<int>(millis));
    return full;
}
