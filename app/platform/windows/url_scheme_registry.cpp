#include "url_scheme_registry.h"

#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>

namespace vesk::win32 {

namespace {

// Owns one open key. The handle is public because RegCreateKeyExW fills it in through its address;
// null means nothing was opened and nothing is closed. Copying is deleted since two owners would
// close the same key twice.
class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey &) = delete;
    RegKey &operator=(const RegKey &) = delete;
    ~RegKey()
    {
        if (handle)
            RegCloseKey(handle);
    }
    HKEY handle = nullptr;
};

class FileHandle {
public:
    explicit FileHandle(HANDLE h)
        : handle(h)
    {
    }
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle()
    {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle;
};

// Takes the code as an argument so that callers can capture it before other calls change the
// thread's last error.
void setError(std::wstring *error, const std::wstring &what, unsigned long code)
{
    if (error)
        *error = what + L": " + Win32ErrorText(code);
}

// A null name writes the key's default value. The size counts the null: L"ab" is three characters,
// so six bytes.
LSTATUS setString(HKEY key, const wchar_t *name, const std::wstring &data)
{
    // REG_SZ data is counted in bytes and includes the terminating null.
    const auto bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(data.c_str()), bytes);
}

// Only the rights the writes need, so that a key we may not fully control
// (an administrator's policy) does not fail for rights we never use.
constexpr REGSAM kWriteAccess = KEY_SET_VALUE | KEY_CREATE_SUB_KEY;

// GetFinalPathNameByHandleW answers in the \\?\ form; callers and the
// registry expect the ordinary one.
std::wstring stripLongPathPrefix(const std::wstring &path)
{
    static const std::wstring unc = L"\\\\?\\UNC\\";
    static const std::wstring local = L"\\\\?\\";
    // The UNC form must be tested first because it also starts with the local prefix.
    // \\?\UNC\server\share\a.exe becomes \\server\share\a.exe; the local rule would leave
    // UNC\server\share\a.exe.
    if (path.compare(0, unc.size(), unc) == 0)
        return L"\\\\" + path.substr(unc.size());
    if (path.compare(0, local.size(), local) == 0)
        return path.substr(local.size());
    return path;
}

std::wstring modulePath(std::wstring *error)
{
    // The path may exceed MAX_PATH; a truncated result fills the buffer exactly.
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // Cleared first so that an ERROR_INSUFFICIENT_BUFFER left by an earlier call is not taken
        // for a truncated path.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        const DWORD code = GetLastError();
        if (length == 0) {
            setError(error, L"could not read the executable's path", code);
            return {};
        }
        if (length < buffer.size() && code != ERROR_INSUFFICIENT_BUFFER)
            return std::wstring(buffer.data(), length);
        // The buffer doubles from 260 to 520, 1040 and so on. This test follows the attempt, so
        // 66560 characters is the last size tried before giving up.
        if (buffer.size() >= 32768 * 2) {
            setError(error, L"could not read the executable's path", ERROR_INSUFFICIENT_BUFFER);
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring finalPath(const std::wstring &path)
{
    FileHandle file(
        CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (file.handle == INVALID_HANDLE_VALUE)
        return {};
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(
            file.handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return {};
        // Too small: the answer is the needed size including the null.
        if (length >= buffer.size()) {
            buffer.resize(length + 1);
            continue;
        }
        return stripLongPathPrefix(std::wstring(buffer.data(), length));
    }
}

} // namespace

std::wstring Win32ErrorText(unsigned long code)
{
    wchar_t *message = nullptr;
    const DWORD length
        = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
            nullptr, code, 0, reinterpret_cast<wchar_t *>(&message), 0, nullptr);
    std::wstring text;
    if (length > 0 && message) {
        text.assign(message, length);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
            text.pop_back();
    }
    if (message)
        LocalFree(message);
    if (text.empty())
        return L"error " + std::to_wstring(code);
    return text + L" (error " + std::to_wstring(code) + L")";
}

std::wstring UrlSchemeCommand(const std::wstring &executablePath)
{
    // The quotes keep a path with spaces in one piece: C:\My Apps\a.exe gives "C:\My Apps\a.exe"
    // "%1", where Windows puts the link in place of %1.
    return L"\"" + executablePath + L"\" \"%1\"";
}

bool RegisterUrlScheme(const std::wstring &executablePath, std::wstring *error)
{
    const std::wstring schemeKeyName = std::wstring(L"HKEY_CURRENT_USER\\") + kUrlSchemeKey;

    RegKey scheme;
    LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kUrlSchemeKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
        kWriteAccess, nullptr, &scheme.handle, nullptr);
    if (status != ERROR_SUCCESS) {
        setError(error, L"could not open " + schemeKeyName, static_cast<unsigned long>(status));
        return false;
    }

    status = setString(scheme.handle, L"URL Protocol", std::wstring());
    if (status != ERROR_SUCCESS) {
        setError(error, L"could not set \"URL Protocol\" in " + schemeKeyName, static_cast<unsigned long>(status));
        return false;
    }

    RegKey command;
    status = RegCreateKeyExW(scheme.handle, kUrlSchemeCommandSubkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
        nullptr, &command.handle, nullptr);
    const std::wstring commandKeyName = schemeKeyName + L"\\" + kUrlSchemeCommandSubkey;
    if (status != ERROR_SUCCESS) {
        setError(error, L"could not open " + commandKeyName, static_cast<unsigned long>(status));
        return false;
    }

    status = setString(command.handle, nullptr, UrlSchemeCommand(executablePath));
    if (status != ERROR_SUCCESS) {
        setError(error, L"could not set the command in " + commandKeyName, static_cast<unsigned long>(status));
        return false;
    }
    return true;
}

std::wstring RunningExecutablePath(std::wstring *error)
{
    // Only this step fills in error; a failure to resolve the path falls back without touching it.
    const std::wstring path = modulePath(error);
    if (path.empty())
        return {};
    const std::wstring resolved = finalPath(path);
    return resolved.empty() ? path : resolved;
}

} // namespace vesk::win32

#endif // _WIN32
