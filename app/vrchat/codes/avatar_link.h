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

    // What a page shows of the details. Each field is there only when the
    // details hold it with the right kind: "avatar" as an object with an
    // integer "id", a text "name" and a text "creator". Never throws.
    struct Shown {
        std::optional<qint64> avatarId;
        std::optional<QString> avatarName;
        std::optional<QString> creator;
    };
    static Shown shown(const Json &details);

    // Throws on a transport failure or an answer that is not JSON.
    static QCoro::Task<AvatarLink> lookup(QString code);
};
