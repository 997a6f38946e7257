/*
 * Asks Windows for the user and session of the current process on every call; a failure gives an
 * empty text or 0, not an error.
 */
#include "windows_identity.h"

#include <windows.h>

#include <sddl.h>

#include <vector>

namespace WindowsIdentity {

std::wstring userSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    std::wstring text;
    DWORD size = 0;
    // Without a buffer this call is expected to fail; it is made for the byte count it leaves in
    // size.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    if (size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
        LPWSTR sid = nullptr;
        // The SID pointer leads into buffer, which must outlive the conversion. The text is a
        // separate allocation that LocalFree has to release.
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            text = sid;
            LocalFree(sid);
        }
    }
    CloseHandle(token);
    return text;
}

unsigned long sessionId()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return 0;
    return session;
}

} // namespace WindowsIdentity
