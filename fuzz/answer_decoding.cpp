// An answer's body read as text and as JSON, under any Content-Type.
//
// Input: the Content-Type value up to the first newline, then the body. A
// first byte of 0 sends no Content-Type at all.

#include "fuzz_check.h"
#include "http_response.h"
#include "net_errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

enum class Outcome { Read, DecodeFailed, JsonFailed };

int depthOf(const nlohmann::ordered_json &value)
{
    int deepest = 0;
    if (value.is_structured()) {
        for (const auto &member : value)
            deepest = std::max(deepest, depthOf(member));
        ++deepest;
    }
    return deepest;
}

[[noreturn]] void escaped(const char *reader, const std::exception &error)
{
    std::fprintf(stderr, "%s let %s escape: %s\n", reader, typeid(error).name(), error.what());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    HttpResponse answer;
    answer.status = 200;
    if (!input.isEmpty() && input.front() == '\0') {
        answer.body = input.mid(1);
    } else {
        const qsizetype end = input.indexOf('\n');
        answer.headers.append({QByteArrayLiteral("Content-Type"), end < 0 ? input : input.left(end)});
        answer.body = end < 0 ? QByteArray() : input.mid(end + 1);
    }

    Outcome text = Outcome::Read;
    try {
        (void)answer.text();
    } catch (const DecodeError &) {
        text = Outcome::DecodeFailed;
    } catch (const UserError &) {
        fuzzFail("text() threw an error of ours other than DecodeError");
    } catch (const std::exception &error) {
        escaped("text()", error);
    }

    Outcome json = Outcome::Read;
    nlohmann::ordered_json document;
    try {
        document = answer.json();
    } catch (const DecodeError &) {
        json = Outcome::DecodeFailed;
    } catch (const JsonError &) {
        json = Outcome::JsonFailed;
    } catch (const UserError &) {
        fuzzFail("json() threw an error of ours other than DecodeError or JsonError");
    } catch (const std::exception &error) {
        escaped("json()", error);
    }

    // json() reads the same text: it fails to decode exactly when text() does.
    fuzzCheck((text == Outcome::DecodeFailed) == (json == Outcome::DecodeFailed),
        "text() and json() disagree on whether the body decodes");
    // The JSON text is the decoded text as UTF-8, also where a UTF-8 body is
    // taken as it stands.
    if (text == Outcome::Read) {
        try {
            const QByteArray jsonText = answer.jsonText();
            fuzzCheck(jsonText == answer.text().toUtf8(), "the JSON text is not the decoded text");
        } catch (const DecodeError &) {
            fuzzFail("jsonText() failed to decode a body that text() decoded");
        } catch (const std::exception &error) {
            escaped("jsonText()", error);
        }
    }
    if (json == Outcome::Read) {
        // Parts of a decoded answer are copied, and go out again in request
        // bodies; both recurse once per level.
        fuzzCheck(depthOf(document) <= HttpResponse::maxNestingDepth, "a decoded answer nests too deeply");
        try {
            const nlohmann::ordered_json copy = document;
            (void)copy.dump();
        } catch (const std::exception &error) {
            escaped("writing a decoded answer again", error);
        }
    }
    return 0;
}
