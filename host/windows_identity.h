#pragma once

#include <string>

// Who this process runs as, for names that must not be shared between users
// or between sessions of one user.
namespace WindowsIdentity {

// The user's security identifier as text ("S-1-5-21-..."); empty when the
// process token cannot be read.
std::wstring userSid();

// The Remote Desktop Services session of this process.
unsigned long sessionId();

} // namespace WindowsIdentity
