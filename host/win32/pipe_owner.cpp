#include "pipe_owner.h"

#ifdef _WIN32

#include <sddl.h>

#include <string>

namespace vesk::win32 {

namespace {

struct Handle {
    HANDLE value = nullptr;
    explicit Handle(HANDLE h)
        : value(h)
    {
    }
    ~Handle()
    {
        if (value)
            CloseHandle(value);
    }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
};

PSID userSidIn(std::vector<unsigned char> &tokenUser)
{
    return tokenUser.empty() ? nullptr : reinterpret_cast<TOKEN_USER *>(tokenUser.data())->User.Sid;
}

} // namespace

std::vector<unsigned char> TokenUserOf(HANDLE process)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle closer(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER))
        return {};
    std::vector<unsigned char> buffer(size);
    if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
        return {};
    return buffer;
}

HANDLE CreateUserPipeInstance(const wchar_t *path, bool first)
{
    std::vector<unsigned char> user = TokenUserOf(GetCurrentProcess());
    LPWSTR sidText = nullptr;
    if (!userSidIn(user) || !ConvertSidToStringSidW(userSidIn(user), &sidText)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // This user alone, and nothing inherited that would let others in.
    const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sidText) + L")";
    LocalFree(sidText);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return INVALID_HANDLE_VALUE;
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = descriptor;
    attributes.bInheritHandle = FALSE;
    // Buffers of 0: a message is only counted as written once it is read.
    HANDLE pipe = CreateNamedPipeW(path,
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, PIPE_UNLIMITED_INSTANCES, 0, 0,
        3000, &attributes);
    DWORD error = GetLastError();
    LocalFree(descriptor);
    // Where the flag is not honoured (Wine 8 opens the name whether or not
    // it exists), a first instance that is not alone on its pipe tells the
    // same: somebody else had the name before us.
    DWORD instances = 0;
    if (first && pipe != INVALID_HANDLE_VALUE
        && (!GetNamedPipeHandleStateW(pipe, nullptr, &instances, nullptr, nullptr, nullptr, 0) || instances != 1)) {
        CloseHandle(pipe);
        pipe = INVALID_HANDLE_VALUE;
        error = ERROR_ACCESS_DENIED;
    }
    SetLastError(error);
    return pipe;
}

bool PipeServerHasUser(HANDLE pipe, PSID user)
{
    ULONG pid = 0;
    if (!user || !GetNamedPipeServerProcessId(pipe, &pid) || pid == 0)
        return false;
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.value)
        return false;
    std::vector<unsigned char> theirs = TokenUserOf(process.value);
    const PSID theirSid = userSidIn(theirs);
    return theirSid && EqualSid(theirSid, user) != 0;
}

bool PipeServerHasCurrentUser(HANDLE pipe)
{
    std::vector<unsigned char> ours = TokenUserOf(GetCurrentProcess());
    return PipeServerHasUser(pipe, userSidIn(ours));
}

} // namespace vesk::win32

#endif // _WIN32
