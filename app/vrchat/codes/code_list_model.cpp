/*
 * Maps the role numbers and names that QML delegates use to the fields of a redeemed code.
 */
#include "code_list_model.h"

CodeListModel::CodeListModel(QObject *parent)
    : RecordListModel(parent)
{
}

QHash<int, QByteArray> CodeListModel::roleNames() const
{
    return {{CodeRole, "code"}, {UsedRole, "used"}, {AvatarNameRole, "avatarName"}, {AvatarIdRole, "avatarId"}};
}

QVariant CodeListModel::roleData(const VrcCode &code, int role) const
{
    switch (role) {
    case CodeRole:
        return code.code;
    case UsedRole:
        return code.used;
    case AvatarNameRole:
        return code.avatar.name;
    case AvatarIdRole:
        return QVariant::fromValue<qint64>(code.avatar.id);
    }
    // A role outside the four, Qt::DisplayRole included, gives an invalid QVariant.
    return {};
}
