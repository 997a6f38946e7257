#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

// What every list the pages show has in common: the row count as a
// property, whether a load is under way (the pull-to-refresh indicator
// follows it) and a row as a map for code that needs one record whole.
// RecordListModel holds the rows.
class ListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Lists are made by their owners.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)

public:
    int count() const { return rowCount(); }
    bool loading() const { return m_loading; }
    void setLoading(bool loading);

    // Every role of the row by its name; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;

signals:
    void countChanged();
    void loadingChanged();

protected:
    explicit ListModel(QObject *parent = nullptr);

private:
    bool m_loading = false;
};
