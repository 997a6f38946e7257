#include "creator/codes/creator_code_list_model.h"

CreatorCodeListModel::CreatorCodeListModel(QObject *parent)
    : RecordListModel(parent)
{
}

QHash<int, QByteArray> CreatorCodeListModel::roleNames() const
{
    return {{CodeIdRole, "codeId"}, {CodeRole, "code"}, {CreatedRole, "created"}, {UsedRole, "used"},
        {UserRole, "user"}};
}

Code CreatorCodeListModel::codeAt(int row) const
{
    if (row < 0 || row >= items().size())
        return {};
    return items().at(row);
}

bool CreatorCodeListModel::setUsed(qint64 id, bool used)
{
    // By id rather than by key text: a listing may hold a great many codes.
    for (int row = 0; row < items().size(); ++row) {
        if (items().at(row).id != id)
            continue;
        Code code = items().at(row);
        code.used = used;
        replace(row, std::move(code));
        return true;
    }
    return false;
}

QVariant CreatorCodeListModel::roleData(const Code &code, int role) const
{
    switch (role) {
    case CodeIdRole:
        return QVariant::fromValue<qint64>(code.id);
    case CodeRole:
        return code.code;
    case CreatedRole:
        return code.created;
    case UsedRole:
        return code.used;
    case UserRole:
        return code.user;
    }
    return {};
}
