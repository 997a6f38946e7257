#pragma once

#include "code_block.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <optional>

class AvatarCodeList;

// One code a creator handed out for a listing: when it was made, whether a
// buyer used it and who. A lookup also says which listing it is for.
class Code {
    Q_GADGET
    QML_VALUE_TYPE(code)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString code MEMBER code)
    Q_PROPERTY(QString created MEMBER created)
    Q_PROPERTY(bool used MEMBER used)
    Q_PROPERTY(QString user MEMBER user)
    Q_PROPERTY(bool hasAvatarName READ hasAvatarName)
    Q_PROPERTY(QString avatarName READ avatarNameText)

public:
    using Json = nlohmann::ordered_json;

    qint64 id = -1;
    QString code;
    QString created;
    bool used = false;
    QString user;
    std::optional<QString> avatarName;

    bool hasAvatarName() const { return avatarName.has_value(); }
    QString avatarNameText() const { return avatarName.value_or(QString()); }

    // The flat form, or the lookup form when "avatar" is there. Strict: a
    // missing key or a value of another kind throws KindError ("user" is a
    // text even on an unused code).
    static Code fromJson(const Json &json);
    // The flat form only. JSON null gives an empty list; anything but an
    // array throws.
    static CodeBlock fromJsonList(const Json &json);

    // The codes of every listing of the signed-in creator, at most `limit`
    // per listing (0: all). Empty when signed out or refused.
    static QCoro::Task<QList<AvatarCodeList>> getCodes(qint64 limit);
    // The code with this text; nothing when the service knows none. A text
    // that cannot be one path segment is not sent.
    static QCoro::Task<std::optional<Code>> lookupCode(QString text);
    // Marks the code used (true) or not (false) here at once, then asks the
    // service to do the same; true when it did. A refusal leaves `used` as
    // set: whoever shows the flag decides what to do.
    QCoro::Task<bool> toggleCode(bool use);
    // The request of toggleCode alone, for a record that is not at hand.
    static QCoro::Task<bool> sendToggle(qint64 id, bool use);

    friend bool operator==(const Code &, const Code &) = default;
};

// One listing with its codes, as many as were asked for, and how many the
// service counts for it in all.
class AvatarCodeList {
    Q_GADGET
    QML_VALUE_TYPE(avatarCodeList)
    Q_PROPERTY(qint64 id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(qint64 count MEMBER count)

public:
    using Json = nlohmann::ordered_json;

    qint64 id = -1;
    QString name;
    CodeBlock codes;
    qint64 count = 0;

    // "codes" may be null or missing (no codes); every other key is
    // required and strictly typed.
    static AvatarCodeList fromJson(const Json &json);
    // One listing per element, in order; all or nothing.
    static QList<AvatarCodeList> fromJsonList(const Json &json);

    // A new code for this listing; its text, or nothing when the service
    // made none. The creator's API key goes in the request path, as the
    // service expects, so the address is never written anywhere.
    QCoro::Task<std::optional<QString>> generateNewCode() const;
    // Marks every code of this listing unused; true when the service did.
    QCoro::Task<bool> resetAvatarCode() const;

    friend bool operator==(const AvatarCodeList &, const AvatarCodeList &) = default;
};

Q_DECLARE_METATYPE(Code)
Q_DECLARE_METATYPE(AvatarCodeList)
