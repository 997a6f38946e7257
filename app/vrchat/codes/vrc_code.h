#pragma once

#include <QCoro/QCoroTask>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

// The avatar listing a redeemed code is for.
struct VrcUploadAvatar {
    qint64 id = -1;
    QString name;
};

// One entry of a code's upload history; only the count matters.
struct VrcUpload { };

// One code the signed-in user redeemed. The code text is its identity:
// equality and hashing look at nothing else.
class VrcCode {
public:
    using Json = nlohmann::ordered_json;

    QString code;
    bool used = false;
    VrcUploadAvatar avatar;
    QList<VrcUpload> uploads;

    // Strict: a missing key or a value of another kind throws KindError.
    static VrcCode fromJson(const Json &json);
    // JSON null gives an empty list; anything but an array throws.
    static QList<VrcCode> fromJsonList(const Json &json);

    // The signed-in user's codes; empty when signed out or refused.
    static QCoro::Task<QList<VrcCode>> myCodes();
    // True when the service accepted the redemption.
    static QCoro::Task<bool> redeem(QString code);

    friend bool operator==(const VrcCode &a, const VrcCode &b) { return a.code == b.code; }
    friend size_t qHash(const VrcCode &record, size_t seed = 0) noexcept { return qHash(record.code, seed); }
};
