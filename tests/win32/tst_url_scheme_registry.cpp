// Registration of the URL scheme in the current user's registry, run under
// Wine against its real registry.

#include "url_scheme_registry.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

// Registers the URL scheme with RegisterUrlScheme, then reads the result back through plain
// registry calls and compares types and text. check() counts into these two totals, which wmain
// prints and turns into the exit code, while note() reports a skip without touching them. Each
// test that registers begins by deleting the scheme key, so none depends on what another left. The
// program is also its own child: testRunningExecutablePath starts a copy through a symbolic link,
// wmain sends that process to printExecutablePath, and the parent reads the file it wrote.
int passed = 0;
int failed = 0;

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

// A failure is counted and printed but does not stop the test, so callers must guard any later
// step that relies on the condition.
void check(bool condition, const std::string &what, const std::wstring &detail = {})
{
    if (condition) {
        ++passed;
        return;
    }
    ++failed;
    std::printf("FAIL: %s%s%s\n", what.c_str(), detail.empty() ? "" : ": ", utf8(detail).c_str());
    std::fflush(stdout);
}

void note(const std::string &text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// data is filled for the two string types only; for a REG_DWORD it stays empty and type tells the
// difference.
struct RegValue {
    DWORD type = REG_NONE;
    std::wstring data;
};

// Reads a value the way any other reader would, without expanding or
// converting it, so that a wrong type is seen as such.
std::optional<RegValue> readValue(const wchar_t *subkey, const wchar_t *name)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    // Asks for the size alone. A null name selects the key's default value, and a missing key or
    // value ends up as nullopt.
    LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // The extra element covers an odd byte count: 7 bytes give 3 + 1 elements, 8 bytes of room.
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    status = RegGetValueW(HKEY_CURRENT_USER, subkey, name, RRF_RT_ANY | RRF_NOEXPAND, &type, buffer.data(), &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    RegValue value;
    value.type = type;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // The stored size counts the terminating null.
        size_t chars = size / sizeof(wchar_t);
        // An empty string is stored as 2 bytes, so chars goes from 1 to 0 and data is empty.
        if (chars > 0 && buffer[chars - 1] == L'\0')
            --chars;
        value.data.assign(buffer.data(), chars);
    }
    return value;
}

// Spelled out from HKEY_CURRENT_USER down, because readValue and setKeyDacl both open keys from
// that root.
const std::wstring commandKey = std::wstring(kUrlSchemeKey) + L"\\" + kUrlSchemeCommandSubkey;

void checkRegisteredFor(const std::wstring &executable, const std::string &label)
{
    const auto protocol = readValue(kUrlSchemeKey, L"URL Protocol");
    check(protocol.has_value(), label + ": \"URL Protocol\" exists");
    if (protocol) {
        check(protocol->type == REG_SZ, label + ": \"URL Protocol\" is REG_SZ",
            L"type " + std::to_wstring(protocol->type));
        check(protocol->data.empty(), label + ": \"URL Protocol\" is empty", protocol->data);
    }

    const auto command = readValue(commandKey.c_str(), nullptr);
    check(command.has_value(), label + ": command default value exists");
    if (command) {
        check(command->type == REG_SZ, label + ": command is REG_SZ", L"type " + std::to_wstring(command->type));
        const std::wstring expected = L"\"" + executable + L"\" \"%1\"";
        check(command->data == expected, label + ": command text", L"got [" + command->data + L"]");
    }
}

// Results are ignored, since an absent key is what the callers want. It removes whatever
// registration the current user had.
void deleteSchemeKey()
{
    RegDeleteTreeW(HKEY_CURRENT_USER, kUrlSchemeKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kUrlSchemeKey);
}

void testRegistersPaths()
{
    deleteSchemeKey();
    // Proves that the deletion worked, so the first row cannot pass on a leftover.
    check(!readValue(kUrlSchemeKey, L"URL Protocol"), "no registration before the first start");

    // The paths need not exist. The long one has 321 characters, beyond MAX_PATH, the cjk one
    // includes a character that takes two UTF-16 units, and the percent sign must be stored
    // unexpanded.
    const std::vector<std::pair<std::string, std::wstring>> rows = {
        {"plain", L"C:\\Vesk\\VeskVovaredu.exe"},
        {"spaces", L"C:\\Program Files\\Vesk Vovaredu\\Vesk Vovaredu.exe"},
        {"accents", L"C:\\Program Files\\Vésk Vøvarédu\\Vesk Vovaredu.exe"},
        {"cjk", L"D:\\ユーザー\\下载\\维斯克 𠮷\\Vesk Vovaredu.exe"},
        {"percent and quote-free oddities", L"C:\\100% & more (x86)\\a^b;c,d=e\\Vesk Vovaredu.exe"},
        {"long", L"C:\\" + std::wstring(300, L'x') + L"\\Vesk Vovaredu.exe"},
    };
    // The key is not deleted between rows, so each row also has to replace the previous path.
    for (const auto &[label, path] : rows) {
        std::wstring error;
        const bool ok = RegisterUrlScheme(path, &error);
        check(ok, label + ": registration succeeds", error);
        checkRegisteredFor(path, label);
    }
}

void testOverwritesEarlierRegistration()
{
    // An earlier start (or another program) may have left values of other
    // types behind; a start must leave plain strings pointing at itself.
    deleteSchemeKey();
    HKEY scheme = nullptr;
    HKEY command = nullptr;
    RegCreateKeyExW(HKEY_CURRENT_USER, kUrlSchemeKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &scheme, nullptr);
    RegCreateKeyExW(scheme, kUrlSchemeCommandSubkey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &command, nullptr);
    const DWORD one = 1;
    RegSetValueExW(scheme, L"URL Protocol", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&one), sizeof one);
    const std::wstring stale = L"%SystemRoot%\\stale.exe \"%1\"";
    RegSetValueExW(command, nullptr, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(stale.c_str()),
        static_cast<DWORD>((stale.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(command);
    RegCloseKey(scheme);

    const std::wstring first = L"C:\\Old Install\\Vesk Vovaredu.exe";
    const std::wstring second = L"E:\\New Install\\Vesk Vovaredu.exe";
    std::wstring error;
    check(RegisterUrlScheme(first, &error), "overwrite: first start registers", error);
    checkRegisteredFor(first, "overwrite: first start");
    check(RegisterUrlScheme(second, &error), "overwrite: second start registers", error);
    checkRegisteredFor(second, "overwrite: second start");
}

// Replaces the DACL of a key and returns the former security descriptor in
// self-relative form, or an empty buffer if the key could not be changed.
std::vector<BYTE> setKeyDacl(const std::wstring &subkey, const wchar_t *sddl)
{
    HKEY key = nullptr;
    // READ_CONTROL is for saving the present DACL and WRITE_DAC for replacing it.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS)
        return {};
    DWORD size = 0;
    // Expected to fail for lack of a buffer; the call is made for the size it stores.
    RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> former(size);
    // The former descriptor must be in hand before anything changes, otherwise the key could not
    // be restored.
    if (size == 0 || RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, former.data(), &size) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return {};
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    bool ok = ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr);
    ok = ok && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, descriptor) == ERROR_SUCCESS;
    // The conversion allocates the descriptor with LocalAlloc, so it is released here whether or
    // not it was applied.
    if (descriptor)
        LocalFree(descriptor);
    RegCloseKey(key);
    // The empty vector doubles as the failure signal, so a caller restores the DACL only when it
    // gets something back.
    return ok ? former : std::vector<BYTE>{};
}

// Works on a key locked with kReadOnlyDacl because Windows grants a key's owner WRITE_DAC
// regardless of its DACL. former is not const because RegSetKeySecurity takes a non-const pointer.
bool restoreKeyDacl(const std::wstring &subkey, std::vector<BYTE> &former)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, subkey.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, former.data()) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

// Protected DACL that lets everyone read and nobody write.
constexpr wchar_t kReadOnlyDacl[] = L"D:P(A;;KR;;;WD)";

// Checks that a read-only key makes the registration fail with a reason,
// leaves the earlier registration alone, and that registering works again
// once the key is writable.
void testUnwritableKey(const std::wstring &lockedKey, const std::string &label, const std::wstring &expectedInError)
{
    deleteSchemeKey();
    const std::wstring earlier = L"C:\\Earlier\\Vesk Vovaredu.exe";
    std::wstring error;
    // Must come before the lock: it creates the key that setKeyDacl opens and the registration
    // that has to survive.
    check(RegisterUrlScheme(earlier, &error), label + ": setup registration", error);

    std::vector<BYTE> former = setKeyDacl(lockedKey, kReadOnlyDacl);
    if (former.empty()) {
        note("SKIP: " + label + ": this registry does not let the test make a key read-only");
        return;
    }
    // Only meaningful if the registry really enforces the DACL.
    HKEY probe = nullptr;
    const LSTATUS probeStatus = RegOpenKeyExW(HKEY_CURRENT_USER, lockedKey.c_str(), 0, KEY_SET_VALUE, &probe);
    if (probeStatus == ERROR_SUCCESS) {
        RegCloseKey(probe);
        // Restored before leaving, so the next test can delete and write the key.
        restoreKeyDacl(lockedKey, former);
        note("SKIP: " + label + ": this registry does not enforce key permissions");
        return;
    }

    // Text left from the setup call could otherwise satisfy the checks on the reason below.
    error.clear();
    const bool ok = RegisterUrlScheme(L"C:\\Later\\Vesk Vovaredu.exe", &error);
    check(!ok, label + ": registration reports failure");
    check(!error.empty(), label + ": failure carries a reason");
    check(error.find(expectedInError) != std::wstring::npos, label + ": reason names the key", error);
    // 5 is ERROR_ACCESS_DENIED, so a failure for some other cause does not pass.
    check(error.find(L"(error 5)") != std::wstring::npos, label + ": reason is access denied", error);
    // Reading still works under the read-only DACL. When only the command key is locked the scheme
    // key stays writable, so the unchanged command text is what shows that the later path did not
    // get in.
    checkRegisteredFor(earlier, label + ": earlier registration kept");

    check(restoreKeyDacl(lockedKey, former), label + ": key made writable again");
    const std::wstring later = L"C:\\Later\\Vesk Vovaredu.exe";
    check(RegisterUrlScheme(later, &error), label + ": registration after unlocking", error);
    checkRegisteredFor(later, label + ": after unlocking");
}

void testCommandText()
{
    check(UrlSchemeCommand(L"C:\\a b\\c.exe") == L"\"C:\\a b\\c.exe\" \"%1\"", "command text layout");
}

// Child mode: report what the helper sees when started through a link.
int printExecutablePath(const wchar_t *outputFile)
{
    // Large enough for the longest Windows path; a MAX_PATH buffer could cut the name short.
    std::vector<wchar_t> module(32768);
    const DWORD length = GetModuleFileNameW(nullptr, module.data(), static_cast<DWORD>(module.size()));
    std::wstring error;
    const std::wstring resolved = RunningExecutablePath(&error);
    // Three fields separated by newlines, which Windows file names cannot contain. The error goes
    // last, so line breaks inside it do not disturb the two paths.
    const std::wstring text = std::wstring(module.data(), length) + L"\n" + resolved + L"\n" + error;
    HANDLE file = CreateFileW(outputFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 2;
    DWORD written = 0;
    // Raw UTF-16 without mark or terminator; the parent reads the bytes straight back into
    // wchar_t.
    WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    CloseHandle(file);
    return 0;
}

// The returned path ends with a backslash, so callers append a name directly.
std::wstring tempFolder()
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
    return std::wstring(buffer.data(), length);
}

// Starts a Unix program through Wine's ability to run host executables.
bool runUnixProgram(const std::wstring &program, std::wstring commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(
            program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// A symbolic link at link pointing to target. Wine accepts
// CreateSymbolicLinkW without creating anything, so under Wine the link is
// made on the host file system instead, where Wine follows it like Windows.
bool createFileLink(const std::wstring &link, const std::wstring &target)
{
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(), 0)
        && GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
        return true;
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    using UnixName = char *(CDECL *)(const wchar_t *);
    const auto unixName = kernel
        ? reinterpret_cast<UnixName>(reinterpret_cast<void *>(GetProcAddress(kernel, "wine_get_unix_file_name")))
        : nullptr;
    if (!unixName)
        return false;
    char *unixLink = unixName(link.c_str());
    char *unixTarget = unixName(target.c_str());
    bool ok = false;
    if (unixLink && unixTarget) {
        // Host paths are UTF-8; the command line goes to the host program as such.
        const int linkChars = MultiByteToWideChar(CP_UTF8, 0, unixLink, -1, nullptr, 0);
        const int targetChars = MultiByteToWideChar(CP_UTF8, 0, unixTarget, -1, nullptr, 0);
        std::wstring wideLink(static_cast<size_t>(linkChars), L'\0');
        std::wstring wideTarget(static_cast<size_t>(targetChars), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, unixLink, -1, wideLink.data(), linkChars);
        MultiByteToWideChar(CP_UTF8, 0, unixTarget, -1, wideTarget.data(), targetChars);
        wideLink.resize(wcslen(wideLink.c_str()));
        wideTarget.resize(wcslen(wideTarget.c_str()));
        ok = runUnixProgram(L"Z:\\bin\\ln", L"ln -s \"" + wideTarget + L"\" \"" + wideLink + L"\"");
    }
    HeapFree(GetProcessHeap(), 0, unixLink);
    HeapFree(GetProcessHeap(), 0, unixTarget);
    // Wine does not let us wait for a host program, so wait for its result.
    for (int i = 0; ok && i < 200; ++i) {
        if (GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        Sleep(50);
    }
    return false;
}

void testRunningExecutablePath()
{
    std::wstring error;
    const std::wstring own = RunningExecutablePath(&error);
    check(!own.empty(), "executable path is known", error);
    check(own.rfind(L"\\\\?\\", 0) != 0, "executable path has no \\\\?\\ prefix", own);
    check(own.size() > 3 && own[1] == L':' && own[2] == L'\\', "executable path is a full drive path", own);
    const DWORD attributes = GetFileAttributesW(own.c_str());
    check(attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY),
        "executable path names an existing file", own);

    // Started through a symbolic link, the helper must name the file the link
    // points to. A copy of this program serves as that file, in a folder of
    // its own per run: under Wine a link to a file cannot be deleted.
    const std::wstring folder = tempFolder() + L"vesk link test é " + std::to_wstring(GetCurrentProcessId()) + L"-"
        + std::to_wstring(GetTickCount()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring real = folder + L"Vesk Vovaredu.exe";
    const std::wstring link = folder + L"Vesk Link.exe";
    const std::wstring output = folder + L"reported.txt";
    if (!CopyFileW(own.c_str(), real.c_str(), FALSE)) {
        check(false, "copy of the executable for the link", Win32ErrorText(GetLastError()));
        return;
    }
    if (!createFileLink(link, real)) {
        note("SKIP: symbolic links cannot be created here; link resolution not checked");
        return;
    }
    std::wstring commandLine = L"\"" + link + L"\" --print-executable-path \"" + output + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(
            link.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        check(false, "start through the link", Win32ErrorText(GetLastError()));
        return;
    }
    WaitForSingleObject(process.hProcess, 60000);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    check(exitCode == 0, "child started through the link ran");

    HANDLE file = CreateFileW(output.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::wstring reported;
    if (file != INVALID_HANDLE_VALUE) {
        std::vector<wchar_t> buffer(70000);
        DWORD read = 0;
        ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(wchar_t)), &read, nullptr);
        CloseHandle(file);
        reported.assign(buffer.data(), read / sizeof(wchar_t));
    }
    const size_t first = reported.find(L'\n');
    const size_t second = first == std::wstring::npos ? first : reported.find(L'\n', first + 1);
    check(second != std::wstring::npos, "child reported its paths", reported);
    if (second == std::wstring::npos)
        return;
    const std::wstring childModule = reported.substr(0, first);
    const std::wstring childResolved = reported.substr(first + 1, second - first - 1);
    // Without this the link would not have been exercised at all.
    check(CompareStringOrdinal(childModule.c_str(), -1, link.c_str(), -1, TRUE) == CSTR_EQUAL,
        "child was started as the link", childModule);
    check(CompareStringOrdinal(childResolved.c_str(), -1, real.c_str(), -1, TRUE) == CSTR_EQUAL,
        "link resolved to the file it points to", L"got [" + childResolved + L"] want [" + real + L"]");
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc == 3 && std::wstring(argv[1]) == L"--print-executable-path")
        return printExecutablePath(argv[2]);

    testCommandText();
    testRegistersPaths();
    testOverwritesEarlierRegistration();
    testUnwritableKey(kUrlSchemeKey, "locked scheme key", L"HKEY_CURRENT_USER\\Software\\Classes\\vovaredu:");
    testUnwritableKey(
        commandKey, "locked command key", L"HKEY_CURRENT_USER\\Software\\Classes\\vovaredu\\shell\\open\\command");
    testRunningExecutablePath();
    deleteSchemeKey();

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
