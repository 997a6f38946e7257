#pragma once

#include "keyed_merge.h"
#include "list_model.h"

#include <QList>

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
        Merge merge{*this, items};
        KeyedMerge<QString, Merge>::apply(merge);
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
        const QList<int> roles = roleNames().keys();
        for (const int role : roles)
            if (roleData(m_items.at(row), role) != roleData(item, role))
                changed.append(role);
        m_items[row] = std::move(item);
        if (!changed.isEmpty())
            emit dataChanged(index(row), index(row), changed);
    }

    // The shown list and the new one, for KeyedMerge.
    struct Merge {
        RecordListModel &model;
        QList<T> &next;

        qsizetype size() const { return model.m_items.size(); }
        QString keyAt(qsizetype row) const { return model.keyOf(model.m_items.at(row)); }
        qsizetype nextSize() const { return next.size(); }
        QString nextKeyAt(qsizetype i) const { return model.keyOf(next.at(i)); }
        void removeRows(qsizetype first, qsizetype last)
        {
            model.beginRemoveRows({}, int(first), int(last));
            model.m_items.remove(first, last - first + 1);
            model.endRemoveRows();
        }
        void insertRows(qsizetype row, qsizetype from, qsizetype to)
        {
            model.beginInsertRows({}, int(row), int(row + to - from - 1));
            if (model.m_items.isEmpty() && from == 0 && to == next.size())
                model.m_items = std::move(next);
            else
                for (qsizetype i = from; i < to; ++i)
                    model.m_items.insert(row + i - from, std::move(next[i]));
            model.endInsertRows();
        }
        void replaceRow(qsizetype row, qsizetype i) { model.replaceAt(int(row), std::move(next[i])); }
        void resetRows() { model.reset(std::move(next)); }
    };

    QList<T> m_items;
};
