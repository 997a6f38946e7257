// UTF-16 to UTF-8 conversion and the splitting of the command line into the
// application's arguments, against Wine's WideCharToMultiByte and
// CommandLineToArgvW.

#include "command_line.h"
#include "utf8_conversion.h"
#include "win32_check.h"

#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

// Null and empty input both give an empty string. A single unpaired surrogate empties the whole
// result, without a replacement character or a shortened text: "abc" followed by a lone high
// surrogate gives "" and not "abc".
void testToUtf8()
{
    struct Row {
        const char *label;
        const wchar_t *text;
        std::string expected;
    };
    // The row below keeps only a pointer into this string, so it must outlive the table. Each of
    // its 100000 characters becomes two bytes, 200000 in all.
    const std::wstring longText(100000, L'\u00e9');
    const std::string longUtf8 = [] {
        std::string s;
        for (int i = 0; i < 100000; ++i)
            s += "\xC3\xA9";
        return s;
    }();
    const Row rows[] = {
        {"missing text", nullptr, ""},
        {"empty text", L"", ""},
        {"ASCII", L"vovaredu://abcd/upload/CODE-1", "vovaredu://abcd/upload/CODE-1"},
        {"two-byte", L"V\u00e9sk", "V\xC3\xA9sk"},
        {"three-byte", L"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"surrogate pair", L"\U0001F600", "\xF0\x9F\x98\x80"},
        {"noncharacter U+FFFF is still valid", L"\uffff", "\xEF\xBF\xBF"},
        {"unpaired high surrogate", L"\xD800", ""},
        {"unpaired low surrogate", L"\xDC00", ""},
        {"high surrogate at the end", L"abc\xD83D", ""},
        {"high surrogate before a plain character", L"a\xD83Dz", ""},
        {"swapped pair", L"\xDE00\xD83D", ""},
        {"long text", longText.c_str(), longUtf8},
    };
    for (const Row &row : rows) {
        const std::string got = ToUtf8(row.text);
        // Results over 32 bytes are reported by length only, which keeps a failure of the long
        // text readable.
        check::that(got == row.expected, std::string("ToUtf8: ") + row.label,
            "got " + (got.size() > 32 ? std::to_string(got.size()) + " bytes" : check::hex(got)) + " want "
                + (row.expected.size() > 32 ? std::to_string(row.expected.size()) + " bytes"
                                            : check::hex(row.expected)));
    }
}

// Showing the items as hex makes blanks, quotes and non-ASCII bytes visible, and the commas show
// where one argument ends. An empty list gives "()".
std::string joined(const std::vector<std::string> &items)
{
    std::string out = "(";
    for (size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + check::hex(items[i]);
    return out + ")";
}

// The expected lists leave out the program name, so a command line with nothing else expects an
// empty list.
void testCommandLine()
{
    struct Row {
        const char *label;
        const wchar_t *commandLine;
        std::vector<std::string> expected;
    };
    // Backslashes count in pairs only in front of a quote. Two of them before a quote give one
    // backslash and the quote starts a group, so the blank in "b c" is kept. Three give one
    // backslash and a literal quote, so the blank separates and c becomes its own argument.
    const Row rows[] = {
        {"program only", L"\"C:\\Program Files\\Vesk Vovaredu\\Vesk Vovaredu.exe\"", {}},
        {"program only, unquoted", L"C:\\Vesk\\vesk.exe", {}},
        {"program with trailing blanks", L"C:\\Vesk\\vesk.exe   ", {}},
        {"link as the scheme passes it",
            L"\"C:\\Program Files\\Vesk Vovaredu\\Vesk Vovaredu.exe\" \"vovaredu://abcd/upload/XY-12\"",
            {"vovaredu://abcd/upload/XY-12"}},
        {"blanks and tabs separate", L"prog a  b\t\tc \t", {"a", "b", "c"}},
        {"quotes group blanks", L"prog \"a b\" c", {"a b", "c"}},
        {"quotes inside a word", L"prog ab\"c d\"e f", {"abc de", "f"}},
        {"empty quoted argument kept", L"prog \"\" x", {"", "x"}},
        {"backslashes not before a quote are literal", L"prog a\\\\b\\c", {"a\\\\b\\c"}},
        {"even backslashes before a quote halve and the quote groups", L"prog a\\\\\"b c\"", {"a\\b c"}},
        {"odd backslashes before a quote halve and the quote is literal", L"prog a\\\\\\\"b c", {"a\\\"b", "c"}},
        {"escaped quote alone", L"prog \\\"", {"\""}},
        {"trailing backslash in quotes", L"prog \"C:\\dir\\\\\" next", {"C:\\dir\\", "next"}},
        // In the program a backslash never escapes: the quote ends it and what
        // follows starts the first argument.
        {"program's backslash before its closing quote is literal", L"\"C:\\a b\\\"x y", {"x", "y"}},
        {"unterminated quote runs to the end", L"prog \"a b", {"a b"}},
        {"non-ASCII", L"prog \"h\u00e9llo w\u00f6rld\" \u65e5\u672c \U0001F600",
            {"h\xC3\xA9llo w\xC3\xB6rld", "\xE6\x97\xA5\xE6\x9C\xAC", "\xF0\x9F\x98\x80"}},
        {"unpaired surrogate becomes empty in its place", L"prog a \xD800 b", {"a", "", "b"}},
        {"unpaired surrogate inside quotes", L"prog \"x \xDC00 y\" z", {"", "z"}},
    };
    for (const Row &row : rows) {
        const std::vector<std::string> got = AppArgumentsFromCommandLine(row.commandLine);
        check::that(got == row.expected, std::string("arguments: ") + row.label,
            "got " + joined(got) + " want " + joined(row.expected));
    }
}

// The process's own command line is used when none is given.
int printOwnArguments()
{
    const std::vector<std::string> got = AppArgumentsFromCommandLine();
    // The child does the comparison itself and passes only the outcome back, 0 for a match and 3
    // for a difference. The switch is part of the expected list because only the program name is
    // removed.
    return got == std::vector<std::string>{"--own-arguments", "\xC3\xA9 x", "y"} ? 0 : 3;
}

// Starts this program again with known arguments, because the default case reads the command line
// of the process it runs in.
void testOwnCommandLine()
{
    wchar_t module[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
    // These arguments must match the list in printOwnArguments. The quoted one combines a blank
    // with a non-ASCII letter, so it tests grouping and conversion together.
    std::wstring commandLine = L"\"" + std::wstring(module, length) + L"\" --own-arguments \"\u00e9 x\" y";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(module, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        check::that(false, "own command line: child starts");
        return;
    }
    // This process has no windows that could be sent messages, so a plain wait is enough. If the
    // child is still running after a minute, its exit code reads as STILL_ACTIVE, which is not 0
    // and fails the check.
    WaitForSingleObject(process.hProcess, 60000);
    // Starts as a failure, so the check cannot pass if the exit code is not delivered.
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    check::that(
        exitCode == 0, "own command line: arguments without the program", "child exit " + std::to_string(exitCode));
}

} // namespace

// The child mode has to be tested first; otherwise the child would run all the tests and start
// another child in turn.
int wmain(int argc, wchar_t **argv)
{
    if (argc >= 2 && std::wstring(argv[1]) == L"--own-arguments")
        return printOwnArguments();
    testToUtf8();
    testCommandLine();
    testOwnCommandLine();
    return check::finish();
}
