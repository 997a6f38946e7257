#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// The service's public details of the avatar a code is for, as a link to
// the code shows them: GET "/link/avatar/<code>", no headers.
struct AvatarLink {
    using Json = nlohmann::ordered_json;

    int status = 0;
    // The parsed answer; present only for status 200.
    std::optional<Json> details;

    bool ok() const { return status == 200 && details.has_value(); }

    // Throws on a transport failure or an answer that is not JSON.
    static QCoro::Task<AvatarLink> lookup(QString code);
};
