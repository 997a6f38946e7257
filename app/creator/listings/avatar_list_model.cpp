/*
 * Supplies the id and name of each listing to the view, and copies of whole listings by id.
 */
#include "avatar_list_model.h"

AvatarListModel::AvatarListModel(QObject *parent)
    : RecordListModel(parent)
{
}

QHash<int, QByteArray> AvatarListModel::roleNames() const
{
    return {{AvatarIdRole, "avatarId"}, {NameRole, "name"}};
}

std::optional<Avatar> AvatarListModel::listing(qint64 id) const
{
    // This text must be formed as keyOf forms it, or no row matches.
    const auto row = find(QString::number(id));
    if (!row)
        return std::nullopt;
    return items().at(*row);
}

QVariant AvatarListModel::roleData(const Avatar &listing, int role) const
{
    switch (role) {
    case AvatarIdRole:
        return QVariant::fromValue<qint64>(listing.id);
    case NameRole:
        return listing.name;
    }
    return {};
}
