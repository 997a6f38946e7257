#pragma once

#include "exchange.h"

struct World;

// The service API as a VRChat user meets it: the version, the registration
// of a VRChat sign-in, redeemed codes, link details, upload details, the
// relay to storage, and discovery.
class ServiceApi {
public:
    explicit ServiceApi(World &world)
        : m_world(world)
    {
    }
    bool handle(const Exchange &exchange, httplib::Response &response);

private:
    void registerSession(const Exchange &exchange, httplib::Response &response);
    void myCodes(const Exchange &exchange, httplib::Response &response);
    void redeem(const Exchange &exchange, httplib::Response &response);
    void linkDetails(const Exchange &exchange, httplib::Response &response);
    void startUpload(const Exchange &exchange, httplib::Response &response);
    void relay(const Exchange &exchange, httplib::Response &response);
    void discover(const Exchange &exchange, httplib::Response &response);

    // The VRChat user id of the request's VRChat-side token, or empty.
    std::string vrchatUser(const Exchange &exchange) const;

    World &m_world;
};
