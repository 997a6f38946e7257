#pragma once

#include <QHash>
#include <QSet>
#include <QtGlobal>

#include <optional>

// Turns the list a view shows into a new one with the changes a view can
// follow without rebuilding every card: rows whose key stays are updated in
// place, the others are removed or inserted where they belong. Lists whose
// keys repeat, or whose kept rows change order, are replaced whole.
//
// `Rows` holds both lists and makes each change, with the model's signals:
//   qsizetype size() const;  Key keyAt(qsizetype row) const;        the shown list
//   qsizetype nextSize() const;  Key nextKeyAt(qsizetype i) const;  the new one
//   void removeRows(qsizetype first, qsizetype last);
//   void insertRows(qsizetype row, qsizetype from, qsizetype to);   new rows [from, to)
//   void replaceRow(qsizetype row, qsizetype i);   says so only when a value differs
//   void resetRows();                              the new list, whole
template<typename Key, typename Rows> class KeyedMerge {
public:
    static void apply(Rows &rows)
    {
        const qsizetype next = rows.nextSize();
        // Into an empty list every record is new: one insertion, no keys to
        // compare (a list may be long).
        if (rows.size() == 0) {
            if (next > 0)
                rows.insertRows(0, 0, next);
            return;
        }
        // The usual refresh: the same records in the same order.
        if (sameKeys(rows)) {
            for (qsizetype row = 0; row < next; ++row)
                rows.replaceRow(row, row);
            return;
        }
        if (!uniqueKeys(rows, rows.nextSize(), &Rows::nextKeyAt) || !uniqueKeys(rows, rows.size(), &Rows::keyAt)) {
            rows.resetRows();
            return;
        }
        removeMissing(rows);
        if (!inOrder(rows)) {
            rows.resetRows();
            return;
        }
        // Now every row left is in the new list, in the same order: walk
        // both, updating rows that stay and inserting runs of new ones.
        qsizetype row = 0;
        while (row < next) {
            if (row < rows.size() && rows.keyAt(row) == rows.nextKeyAt(row)) {
                rows.replaceRow(row, row);
                ++row;
                continue;
            }
            const std::optional<Key> kept = row < rows.size() ? std::optional<Key>(rows.keyAt(row)) : std::nullopt;
            qsizetype end = row;
            while (end < next && (!kept || rows.nextKeyAt(end) != *kept))
                ++end;
            rows.insertRows(row, row, end);
            row = end;
        }
    }

private:
    static bool sameKeys(const Rows &rows)
    {
        if (rows.size() != rows.nextSize())
            return false;
        for (qsizetype row = 0; row < rows.size(); ++row)
            if (rows.keyAt(row) != rows.nextKeyAt(row))
                return false;
        return true;
    }

    static bool uniqueKeys(const Rows &rows, qsizetype size, Key (Rows::*keyAt)(qsizetype) const)
    {
        QSet<Key> seen;
        seen.reserve(size);
        for (qsizetype row = 0; row < size; ++row) {
            const Key key = (rows.*keyAt)(row);
            if (seen.contains(key))
                return false;
            seen.insert(key);
        }
        return true;
    }

    // Removes, in runs from the end, the rows whose key is not in the new list.
    static void removeMissing(Rows &rows)
    {
        QSet<Key> kept;
        kept.reserve(rows.nextSize());
        for (qsizetype i = 0; i < rows.nextSize(); ++i)
            kept.insert(rows.nextKeyAt(i));
        qsizetype row = rows.size() - 1;
        while (row >= 0) {
            if (kept.contains(rows.keyAt(row))) {
                --row;
                continue;
            }
            qsizetype first = row;
            while (first > 0 && !kept.contains(rows.keyAt(first - 1)))
                --first;
            rows.removeRows(first, row);
            row = first - 1;
        }
    }

    // The rows left keep the order they have in the new list.
    static bool inOrder(const Rows &rows)
    {
        QHash<Key, qsizetype> position;
        position.reserve(rows.nextSize());
        for (qsizetype i = 0; i < rows.nextSize(); ++i)
            position.insert(rows.nextKeyAt(i), i);
        qsizetype last = -1;
        for (qsizetype row = 0; row < rows.size(); ++row) {
            const qsizetype at = position.value(rows.keyAt(row), -1);
            if (at <= last)
                return false;
            last = at;
        }
        return true;
    }
};
