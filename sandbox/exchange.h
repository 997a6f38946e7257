#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

using Json = nlohmann::ordered_json;
using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One received request as the stand-ins see it: routed on the raw target, so
// that an encoded "/" inside a segment stays inside that segment.
struct Exchange {
    const httplib::Request &request;
    std::string method;
    std::string target; // exactly as on the request line
    std::string rawPath; // target before '?'
    std::optional<std::string> rawQuery; // target after '?', undecoded
    std::vector<std::string> segments; // rawPath split at '/', each decoded
    HeaderList headers; // received order and case

    const std::string &body() const { return request.body; }

    // First value of a header, compared without letter case.
    std::optional<std::string> header(std::string_view name) const;
    std::vector<std::string> headerValues(std::string_view name) const;
    // Media type of Content-Type, lower case, without parameters.
    std::string mediaType() const;

    bool hasQueryKey(std::string_view key) const;
    std::optional<std::string> queryValue(std::string_view key) const;

    // True when the segments are exactly `pattern`, "*" matching any one.
    bool is(std::string_view method, std::initializer_list<std::string_view> pattern) const;
    bool pathStartsWith(std::initializer_list<std::string_view> prefix) const;
};

// Splits a raw target into path, query and decoded segments.
void splitTarget(Exchange &exchange);

// Answers with compact JSON, as the real servers do.
void sendJson(httplib::Response &response, int status, const Json &body);
// The same for an answer already written as JSON text.
void sendJsonText(httplib::Response &response, int status, std::string text);
// Compact JSON text, as sendJson writes it.
std::string jsonText(const Json &value);
// Parses a JSON body; nullopt when it is not JSON.
std::optional<Json> parseJson(std::string_view text);

// Small typed readers over a JSON object; they refuse other kinds.
bool hasString(const Json &object, const char *key);
bool hasInteger(const Json &object, const char *key);
bool hasBool(const Json &object, const char *key);

std::string nowText();
