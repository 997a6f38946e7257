#pragma once

#include "exchange.h"

#include <optional>

struct World;
struct VrcAccount;
struct VrcFile;
struct VrcFileVersion;
struct VrcFilePart;
struct VrcSession;

// The subset of VRChat's API the application uses, under /api/1: sign-in
// with Basic credentials or the auth cookie, the second factor, files and
// their versions with part start and finish, and avatars.
class VrchatApi {
public:
    explicit VrchatApi(World &world)
        : m_world(world)
    {
    }
    bool handle(const Exchange &exchange, httplib::Response &response);

private:
    struct Caller {
        VrcAccount *account = nullptr;
        int status = 401;
        std::string message;
    };
    // The signed-in account of a request that needs one (cookie, or Basic
    // credentials for an account without a second factor).
    Caller authenticate(const Exchange &exchange);
    // The first auth cookie that names a live session of a known account.
    struct CookieSession {
        VrcSession *session = nullptr;
        VrcAccount *account = nullptr;
    };
    CookieSession cookieSession(const Exchange &exchange);
    // Whether a twoFactorAuth cookie remembers this account's device.
    bool trusted(const Exchange &exchange, const VrcAccount &account) const;

    void authUser(const Exchange &exchange, httplib::Response &response);
    void verify(const Exchange &exchange, const std::string &kind, httplib::Response &response);
    void createFile(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    void createVersion(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    // The file part a start or finish names, once the caller may touch it;
    // otherwise the refusal is already in `response`.
    struct PartRef {
        VrcFile &file;
        VrcFileVersion &version;
        VrcFilePart &target;
        int versionNumber;
        std::string part;
    };
    std::optional<PartRef> findPart(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    void startPart(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    void finishPart(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    void createAvatar(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    void updateAvatar(const Exchange &exchange, VrcAccount &caller, httplib::Response &response);
    // Why `url` cannot serve as the caller's complete file of the kind, or
    // empty when it can.
    std::string fileProblem(const std::string &url, const VrcAccount &caller, std::string_view mimePrefix) const;

    World &m_world;
};
