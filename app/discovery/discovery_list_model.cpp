/*
 * Maps each card's fields to the names that delegates use, so a new role needs an entry in both
 * roleNames and roleData.
 */
#include "discovery_list_model.h"

DiscoveryListModel::DiscoveryListModel(QObject *parent)
    : RecordListModel(parent)
{
}

QHash<int, QByteArray> DiscoveryListModel::roleNames() const
{
    return {{NameRole, "name"}, {AvatarIdRole, "avatarId"}, {UrlRole, "url"}};
}

QVariant DiscoveryListModel::roleData(const DiscoveryCard &card, int role) const
{
    switch (role) {
    case NameRole:
        return card.name;
    case AvatarIdRole:
        return QVariant::fromValue<qint64>(card.avatarId);
    case UrlRole:
        return card.url;
    }
    // A role not listed above gives an invalid variant.
    return {};
}
