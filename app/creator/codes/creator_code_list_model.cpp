#include "creator_code_list_model.h"

#include "keyed_merge.h"

#include <utility>

// The shown block and the new one, for KeyedMerge.
struct CreatorCodeListModel::Merge {
    // Both members are references, so a Merge must not outlast the setCodes call that makes it.
    CreatorCodeListModel &model;
    const CodeBlock &next;

    qsizetype size() const { return model.m_codes.size(); }
    qint64 keyAt(qsizetype row) const { return model.m_codes.idAt(row); }
    qsizetype nextSize() const { return next.size(); }
    qint64 nextKeyAt(qsizetype i) const { return next.idAt(i); }
    void removeRows(qsizetype first, qsizetype last)
    {
        model.beginRemoveRows({}, int(first), int(last));
        // `last` is inclusive, as in Qt's row signals: rows 2 to 4 make a count of 3.
        model.m_codes.remove(first, last - first + 1);
        model.endRemoveRows();
    }
    void insertRows(qsizetype row, qsizetype from, qsizetype to)
    {
        // `to` is exclusive, unlike `last` above: new rows 5 up to 8 placed at row 2 are announced
        // as rows 2 to 4.
        model.beginInsertRows({}, int(row), int(row + to - from - 1));
        // Filling an empty list with the whole new block shares its data instead of copying the
        // rows.
        if (model.m_codes.isEmpty() && from == 0 && to == next.size())
            model.m_codes = next;
        else
            model.m_codes.insert(row, next, from, to - from);
        model.endInsertRows();
    }
    // Rows are replaced in order, and only ahead of where rows are inserted
    // later, so the changes are said once, at the end, one per run of
    // adjacent rows: a reset of every code is one signal, not 100,000.
    void replaceRow(qsizetype row, qsizetype i)
    {
        // Compared before the replacement, since afterwards the two rows would no longer differ. A
        // row without differences is neither copied nor announced.
        const QList<int> roles = model.changedRoles(int(row), next, i);
        if (roles.isEmpty())
            return;
        model.m_codes.replace(row, next, i);
        // A run of rows 3 to 4 followed by row 5 becomes 3 to 5, while row 7 would start another.
        // Roles are united, so a row can be announced with a role that changed only in its
        // neighbour.
        if (!changed.isEmpty() && changed.last().last + 1 == row) {
            Run &run = changed.last();
            run.last = row;
            for (int role : roles)
                if (!run.roles.contains(role))
                    run.roles.append(role);
        } else {
            changed.append({row, row, roles});
        }
    }
    void resetRows()
    {
        model.beginResetModel();
        model.m_codes = next;
        model.endResetModel();
    }
    void sayChanges()
    {
        for (const Run &run : std::as_const(changed))
            emit model.dataChanged(model.index(int(run.first)), model.index(int(run.last)), run.roles);
    }

    struct Run {
        qsizetype first;
        qsizetype last;
        QList<int> roles;
    };
    QList<Run> changed;
};

CreatorCodeListModel::CreatorCodeListModel(QObject *parent)
    : ListModel(parent)
{
}

int CreatorCodeListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows exist only under the invalid root index.
    return parent.isValid() ? 0 : int(m_codes.size());
}

QVariant CreatorCodeListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_codes.size())
        return {};
    const int row = index.row();
    switch (role) {
    case CodeIdRole:
        return QVariant::fromValue<qint64>(m_codes.idAt(row));
    case CodeRole:
        return QString::fromUtf8(m_codes.codeAt(row));
    case CreatedRole:
        return QString::fromUtf8(m_codes.createdAt(row));
    case UsedRole:
        return m_codes.usedAt(row);
    case UserRole:
        return QString::fromUtf8(m_codes.userAt(row));
    }
    return {};
}

QHash<int, QByteArray> CreatorCodeListModel::roleNames() const
{
    return {
        {CodeIdRole, "codeId"}, {CodeRole, "code"}, {CreatedRole, "created"}, {UsedRole, "used"}, {UserRole, "user"}};
}

void CreatorCodeListModel::setCodes(const CodeBlock &codes)
{
    Merge merge{*this, codes, {}};
    KeyedMerge<qint64, Merge>::apply(merge);
    // Same rows now; the new block drops the texts of rows merged away.
    m_codes = codes;
    // Sent once the new block is in place, so a view that reads data in response gets the final
    // contents.
    merge.sayChanges();
}

Code CreatorCodeListModel::codeAt(int row) const
{
    if (row < 0 || row >= m_codes.size())
        return {};
    return m_codes.at(row);
}

bool CreatorCodeListModel::setUsed(qint64 id, bool used)
{
    // A linear search that stops at the first match. The result tells whether the id was found,
    // not whether the flag changed; an unchanged flag sends no signal.
    for (int row = 0; row < m_codes.size(); ++row) {
        if (m_codes.idAt(row) != id)
            continue;
        if (m_codes.usedAt(row) != used) {
            // Detaches if the block is shared, so other copies of it keep their old flag.
            m_codes.setUsed(row, used);
            emit dataChanged(index(row), index(row), {UsedRole});
        }
        return true;
    }
    return false;
}

// Compares the stored UTF-8 directly, without making strings. If only the flag differs the answer
// is UsedRole alone, and views can leave the other roles as they are.
QList<int> CreatorCodeListModel::changedRoles(int row, const CodeBlock &other, qsizetype otherRow) const
{
    QList<int> roles;
    if (m_codes.idAt(row) != other.idAt(otherRow))
        roles << CodeIdRole;
    if (m_codes.codeAt(row) != other.codeAt(otherRow))
        roles << CodeRole;
    if (m_codes.createdAt(row) != other.createdAt(otherRow))
        roles << CreatedRole;
    if (m_codes.usedAt(row) != other.usedAt(otherRow))
        roles << UsedRole;
    if (m_codes.userAt(row) != other.userAt(otherRow))
        roles << UserRole;
    return roles;
}
