#pragma once

#include "core/list_model.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <algorithm>
#include <optional>

// A list of records of one kind, each known by a key (a code's text, a
// listing's id). Replacing the list keeps the rows whose key stays: they
// are updated in place, the others are removed or inserted where they
// belong, so a view rebuilds only the cards that changed.
//
// A subclass names its roles (roleNames) and says what each role of a
// record is (roleData) and what its key is (keyOf).
template<typename T> class RecordListModel : public ListModel {
public:
    using ListModel::ListModel;

    const QList<T> &items() const { return m_items; }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_items.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        return roleData(m_items.at(index.row()), role);
    }

    // The row of the record with this key.
    std::optional<int> find(const QString &key) const
    {
        for (int row = 0; row < m_items.size(); ++row)
            if (keyOf(m_items.at(row)) == key)
                return row;
        return std::nullopt;
    }

    void insert(int row, T item)
    {
        row = std::clamp(row, 0, int(m_items.size()));
        beginInsertRows({}, row, row);
        m_items.insert(row, std::move(item));
        endInsertRows();
    }

    void remove(int row)
    {
        if (row < 0 || row >= m_items.size())
            return;
        beginRemoveRows({}, row, row);
        m_items.removeAt(row);
        endRemoveRows();
    }

    // Puts the record in this row, whatever its key.
    void replace(int row, T item)
    {
        if (row >= 0 && row < m_items.size())
            replaceAt(row, std::move(item));
    }

    // Puts the record in the place of the one with the same key; false when
    // there is none.
    bool update(T item)
    {
        const auto row = find(keyOf(item));
        if (!row)
            return false;
        replaceAt(*row, std::move(item));
        return true;
    }

    // Replaces the whole list, row by row where the keys allow.
    void setItems(QList<T> items)
    {
        // Into an empty list every record is new: one insertion, no keys to
        // compare (a list may be long).
        if (m_items.isEmpty()) {
            if (items.isEmpty())
                return;
            beginInsertRows({}, 0, int(items.size()) - 1);
            m_items = std::move(items);
            endInsertRows();
            return;
        }
        if (!uniqueKeys(items) || !uniqueKeys(m_items)) {
            reset(std::move(items));
            return;
        }
        removeMissing(items);
        if (!inOrder(items)) {
            reset(std::move(items));
            return;
        }
        // Now every row left is in `items`, in the same order: walk both,
        // updating rows that stay and inserting runs of new ones.
        int row = 0;
        while (row < items.size()) {
            if (row < m_items.size() && keyOf(m_items.at(row)) == keyOf(items.at(row))) {
                replaceAt(row, std::move(items[row]));
                ++row;
                continue;
            }
            const QString next = row < m_items.size() ? keyOf(m_items.at(row)) : QString();
            int end = row;
            while (end < items.size() && (row >= m_items.size() || keyOf(items.at(end)) != next))
                ++end;
            beginInsertRows({}, row, end - 1);
            for (int i = row; i < end; ++i)
                m_items.insert(i, std::move(items[i]));
            endInsertRows();
            row = end;
        }
    }

protected:
    virtual QVariant roleData(const T &item, int role) const = 0;
    virtual QString keyOf(const T &item) const = 0;

private:
    void reset(QList<T> items)
    {
        beginResetModel();
        m_items = std::move(items);
        endResetModel();
    }

    // Replaces one row and says so only when a role's value differs.
    void replaceAt(int row, T item)
    {
        QList<int> changed;
        const auto roles = roleNames();
        for (auto it = roles.begin(); it != roles.end(); ++it)
            if (roleData(m_items.at(row), it.key()) != roleData(item, it.key()))
                changed.append(it.key());
        m_items[row] = std::move(item);
        if (!changed.isEmpty())
            emit dataChanged(index(row), index(row), changed);
    }

    bool uniqueKeys(const QList<T> &items) const
    {
        QSet<QString> seen;
        seen.reserve(items.size());
        for (const T &item : items) {
            const QString key = keyOf(item);
            if (seen.contains(key))
                return false;
            seen.insert(key);
        }
        return true;
    }

    // Removes, in runs from the end, the rows whose key is not in `items`.
    void removeMissing(const QList<T> &items)
    {
        QSet<QString> kept;
        kept.reserve(items.size());
        for (const T &item : items)
            kept.insert(keyOf(item));
        int row = int(m_items.size()) - 1;
        while (row >= 0) {
            if (kept.contains(keyOf(m_items.at(row)))) {
                --row;
                continue;
            }
            int first = row;
            while (first > 0 && !kept.contains(keyOf(m_items.at(first - 1))))
                --first;
            beginRemoveRows({}, first, row);
            m_items.remove(first, row - first + 1);
            endRemoveRows();
            row = first - 1;
        }
    }

    // The rows left keep the order they have in `items`.
    bool inOrder(const QList<T> &items) const
    {
        QHash<QString, int> position;
        position.reserve(items.size());
        for (int i = 0; i < items.size(); ++i)
            position.insert(keyOf(items.at(i)), i);
        int last = -1;
        for (const T &item : m_items) {
            const int at = position.value(keyOf(item), -1);
            if (at <= last)
                return false;
            last = at;
        }
        return true;
    }

    QList<T> m_items;
};
