#pragma once

#include "exchange.h"

struct World;

// The storage that VRChat's part starts point at (S3-like: a PUT to a
// presigned address stores the bytes and answers with the entity tag) and
// the thumbnail CDN.
class Storage {
public:
    explicit Storage(World &world)
        : m_world(world)
    {
    }
    bool handle(const Exchange &exchange, httplib::Response &response);

private:
    bool handleStorage(const Exchange &exchange, httplib::Response &response);
    bool handleCdn(const Exchange &exchange, httplib::Response &response);

    World &m_world;
};
