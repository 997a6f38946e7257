#pragma once

#include "platform_type.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// Content tags of a listing. `empty` stands for a text the service sent
// that is not one of ours; it is never kept in a listing.
enum class AvatarTags { empty = 0, nsfw = 1, adultThemes = 2, graphicViolence = 3, gore = 4, horror = 5 };

// An avatar listing of the service: what it is called, where it is sold,
// for which platform, which store variants it applies to and its content
// tags. The creator's requests (list, create, store, thumbnail) are its
// operations, and so is the public discovery request.
class Avatar {
public:
    using Json = nlohmann::ordered_json;
    // Store key ("gumroad", "shopify", "jinxxy") to the ids of that store's
    // product variants, in the service's order. ["default"] means every
    // variant.
    using Variants = QList<std::pair<QString, QStringList>>;

    qint64 id = -1;
    QString shopify;
    QString name;
    QString gumroad;
    QString jinxxy;
    QString url;
    PlatformType platform = PlatformType::PC;
    Variants variants;
    QList<AvatarTags> tags;

    // Reads a listing as the service sends it. Every key is required and
    // strictly typed; "platform" is 0 to 2. Tag texts we do not know are
    // dropped. Throws KindError and leaves the record as it was when the
    // listing is malformed; otherwise every field is replaced, so an empty
    // "variants" object gives an empty map.
    void fromJson(const Json &json);
    // One listing per element of a JSON array, in order; all or nothing.
    static QList<Avatar> fromList(const Json &json);
    // The listing as the service reads it, keys in the service's order.
    Json toJson() const;

    // Exact, case-sensitive match of a wire text; anything else is `empty`.
    static AvatarTags stringToTag(QStringView text);
    // The wire text of a tag; empty for `empty`.
    static QString tagToString(AvatarTags tag);

    // The variant ids held for a store key, if the key is there.
    std::optional<QStringList> variantsOf(const QString &store) const;
    // Replaces the ids of a store key in its place, or appends the key.
    void setVariants(const QString &store, QStringList ids);

    // The signed-in creator's listings; empty when signed out or refused. A
    // malformed listing throws, and no partial list is given.
    static QCoro::Task<QList<Avatar>> getMyAvatars();
    // Asks the service for a new empty listing; true when it made one.
    static QCoro::Task<bool> addAvatar();
    // Stores this listing as it is now; true when the service took it.
    QCoro::Task<bool> update() const;
    // Replaces a listing's thumbnail with these PNG bytes; true when the
    // service took them.
    static QCoro::Task<bool> uploadThumbnail(qint64 id, QByteArray png);

    // The public discovery entries, in the service's order or shuffled when
    // random. A failed status gives an empty list; an answer that is not an
    // array of objects throws KindError.
    static QCoro::Task<QList<Json>> discover(bool random);

    friend bool operator==(const Avatar &, const Avatar &) = default;

private:
    static QCoro::Task<bool> store(Json listing);
};
