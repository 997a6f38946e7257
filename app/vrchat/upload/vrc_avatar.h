#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

// The avatar to create on VRChat, from the upload details' "avatar" object.
struct VrcAvatar {
    using Json = nlohmann::ordered_json;

    static inline const QString fixedDescription = QStringLiteral("Uploaded with Vesk Vovaredu");

    QString id;
    QString name;
    // Never read from the details.
    QString description = fixedDescription;
    QString unityVersion;
    // The PlatformType index; other values are passed on as they came.
    qint64 platform = 0;
    QStringList tags;

    // Strict: "id", "name", "unity" and "sdk" as text (the SDK version is
    // checked, not kept), "platform" as an integer, "tags" as texts when it
    // holds any. Throws KindError naming the key.
    static VrcAvatar fromJson(const Json &json);
};
