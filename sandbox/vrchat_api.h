#pragma once

#include "exchange.h"

#include <optional>

struct World;
struct VrcAccount;
struct VrcFile;
struct VrcFileVersion;
struct VrcFilePart;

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

    World &m_world;
};
