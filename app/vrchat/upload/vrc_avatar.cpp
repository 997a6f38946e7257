#include "vrc_avatar.h"

#include "json_fields.h"

VrcAvatar VrcAvatar::fromJson(const Json &json)
{
    JsonFields::object(json, "avatar");
    VrcAvatar avatar;
    const auto tags = json.find("tags");
    // Missing, null or an empty array leaves the tags empty; anything else must pass the strict
    // read.
    if (tags != json.end() && !tags->is_null() && !(tags->is_array() && tags->empty()))
        avatar.tags = JsonFields::stringList(json, "tags");
    JsonFields::string(json, "sdk");
    avatar.unityVersion = JsonFields::string(json, "unity");
    avatar.id = JsonFields::string(json, "id");
    avatar.name = JsonFields::string(json, "name");
    avatar.platform = JsonFields::integer(json, "platform");
    return avatar;
}
