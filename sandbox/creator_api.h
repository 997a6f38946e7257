#pragma once

#include "exchange.h"

struct World;
struct Creator;

// The service API as a creator meets it: the account, listings and their
// thumbnails, codes, code generation and the SDK package.
class CreatorApi {
public:
    explicit CreatorApi(World &world)
        : m_world(world)
    {
    }
    bool handle(const Exchange &exchange, httplib::Response &response);

private:
    void login(const Exchange &exchange, httplib::Response &response);
    void getAccount(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void updateAccount(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void logout(const Exchange &exchange, httplib::Response &response);
    void listListings(Creator &creator, httplib::Response &response);
    void addListing(Creator &creator, httplib::Response &response);
    void storeListing(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void uploadThumbnail(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void listCodes(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void codeCommand(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void lookupCode(const Exchange &exchange, Creator &creator, httplib::Response &response);
    void generateCode(const Exchange &exchange, httplib::Response &response);

    // The creator of the request's creator token, or null.
    Creator *caller(const Exchange &exchange);

    World &m_world;
};
