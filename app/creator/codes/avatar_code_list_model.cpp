#include "avatar_code_list_model.h"

AvatarCodeListModel::AvatarCodeListModel(QObject *parent)
    : RecordListModel(parent)
{
}

QHash<int, QByteArray> AvatarCodeListModel::roleNames() const
{
    // A new role needs a name here and a case in roleData, or it reads as an invalid variant.
    return {{ListingIdRole, "listingId"}, {NameRole, "name"}, {CountRole, "count"}};
}

AvatarCodeList AvatarCodeListModel::listingAt(int row) const
{
    if (row < 0 || row >= items().size())
        return {};
    return items().at(row);
}

QVariant AvatarCodeListModel::roleData(const AvatarCodeList &listing, int role) const
{
    switch (role) {
    case ListingIdRole:
        return QVariant::fromValue<qint64>(listing.id);
    case NameRole:
        return listing.name;
    case CountRole:
        return QVariant::fromValue<qint64>(listing.count);
    }
    return {};
}
