// The hand-off pipe's own checks, against Wine's named pipes and process
// tokens: the first instance cannot be had once the name exists, whoever
// made it; a client finds that the server runs as its user, and refuses a
// server that does not run as the user it expects.
//
// Wine has a single user, so a server of another user cannot be made here;
// the refusal is shown with a user the server is not (LocalSystem).

#include "pipe_owner.h"
#include "win32_check.h"

#include <aclapi.h>

#include <string>
#include <vector>

using namespace vesk::win32;

namespace {

std::wstring pipePath(const wchar_t *suffix)
{
    return L"\\\\.\\pipe\\VeskTestPipeOwner-" + std::to_wstring(GetCurrentProcessId()) + L"-" + suffix;
}

HANDLE openClient(const std::wstring &path)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string error(DWORD code)
{
    return "error " + std::to_string(code);
}

} // namespace

int main()
{
    // Ours first: a second first instance is refused, more instances of
    // our own are not.
    {
        const std::wstring path = pipePath(L"ours");
        HANDLE first = CreateUserPipeInstance(path.c_str(), true);
        check::that(first != INVALID_HANDLE_VALUE, "the first instance of a free name", error(GetLastError()));
        HANDLE again = CreateUserPipeInstance(path.c_str(), true);
        const DWORD againError = GetLastError();
        check::that(again == INVALID_HANDLE_VALUE, "a second first instance of the same name is refused");
        check::that(againError == ERROR_ACCESS_DENIED, "with ERROR_ACCESS_DENIED", error(againError));
        HANDLE more = CreateUserPipeInstance(path.c_str(), false);
        check::that(more != INVALID_HANDLE_VALUE, "a further instance of our own pipe", error(GetLastError()));
        for (HANDLE h : {first, again, more}) {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
        // Once every instance is gone the name is free again.
        HANDLE later = CreateUserPipeInstance(path.c_str(), true);
        check::that(later != INVALID_HANDLE_VALUE, "the name is free once our pipe is closed", error(GetLastError()));
        if (later != INVALID_HANDLE_VALUE)
            CloseHandle(later);
    }

    // Someone else's first: a pipe made without our flags, open to everyone,
    // as a program waiting for our clients would make it.
    {
        const std::wstring path = pipePath(L"taken");
        SECURITY_DESCRIPTOR open{};
        InitializeSecurityDescriptor(&open, SECURITY_DESCRIPTOR_REVISION);
        SetSecurityDescriptorDacl(&open, TRUE, nullptr, FALSE);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, &open, FALSE};
        HANDLE squatter = CreateNamedPipeW(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 0, 0, 3000, &attributes);
        check::that(squatter != INVALID_HANDLE_VALUE, "another program's pipe", error(GetLastError()));
        HANDLE ours = CreateUserPipeInstance(path.c_str(), true);
        const DWORD oursError = GetLastError();
        check::that(ours == INVALID_HANDLE_VALUE, "our first instance is refused on a name that is taken");
        check::that(oursError == ERROR_ACCESS_DENIED, "with ERROR_ACCESS_DENIED", error(oursError));
        for (HANDLE h : {squatter, ours}) {
            if (h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    }

    // The server's user, from a client's end.
    {
        const std::wstring path = pipePath(L"user");
        HANDLE server = CreateUserPipeInstance(path.c_str(), true);
        check::that(server != INVALID_HANDLE_VALUE, "a server", error(GetLastError()));
        HANDLE client = openClient(path);
        check::that(client != INVALID_HANDLE_VALUE, "a client of this user may open it", error(GetLastError()));
        check::that(PipeServerHasCurrentUser(client), "the server runs as this process's user");

        std::vector<unsigned char> ours = TokenUserOf(GetCurrentProcess());
        check::that(!ours.empty(), "this process's user");
        if (!ours.empty())
            check::that(PipeServerHasUser(client, reinterpret_cast<TOKEN_USER *>(ours.data())->User.Sid),
                "the server runs as the user read from this process's token");

        unsigned char system[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof system;
        check::that(CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size) != 0, "the LocalSystem SID");
        check::that(!PipeServerHasUser(client, system), "a server that does not run as the expected user is refused");
        check::that(!PipeServerHasUser(client, nullptr), "no expected user: refused");

        // Ends that are not a pipe's client have no server to vouch for.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        check::that(!PipeServerHasCurrentUser(event), "a handle that is not a pipe is refused");
        check::that(!PipeServerHasCurrentUser(INVALID_HANDLE_VALUE), "an invalid handle is refused");
        for (HANDLE h : {client, server, event}) {
            if (h && h != INVALID_HANDLE_VALUE)
                CloseHandle(h);
        }
    }

    // The access list lets this user alone in: no entry for anyone else.
    {
        const std::wstring path = pipePath(L"acl");
        HANDLE server = CreateUserPipeInstance(path.c_str(), true);
        check::that(server != INVALID_HANDLE_VALUE, "a server for its access list", error(GetLastError()));
        std::vector<unsigned char> ours = TokenUserOf(GetCurrentProcess());
        PACL dacl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const DWORD status = GetSecurityInfo(
            server, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor);
        check::that(status == ERROR_SUCCESS, "the access list can be read", error(status));
        check::that(dacl != nullptr, "there is an access list (not open to everyone)");
        int others = 0;
        int self = 0;
        for (DWORD i = 0; dacl && !ours.empty() && i < dacl->AceCount; ++i) {
            void *entry = nullptr;
            if (!GetAce(dacl, i, &entry))
                continue;
            const auto *header = static_cast<const ACE_HEADER *>(entry);
            if (header->AceType != ACCESS_ALLOWED_ACE_TYPE)
                continue;
            const auto *allowed = static_cast<const ACCESS_ALLOWED_ACE *>(entry);
            const PSID sid = const_cast<DWORD *>(&allowed->SidStart);
            if (EqualSid(sid, reinterpret_cast<TOKEN_USER *>(ours.data())->User.Sid))
                ++self;
            else
                ++others;
        }
        check::that(self == 1 && others == 0, "this user alone is allowed",
            std::to_string(self) + " for this user, " + std::to_string(others) + " for others");
        if (descriptor)
            LocalFree(descriptor);
        if (server != INVALID_HANDLE_VALUE)
            CloseHandle(server);
    }

    return check::finish();
}
