#pragma once

#include "code.h"
#include "list_model.h"

#include <QtQml/qqmlregistration.h>

// The codes of one listing as cards, known by code id. A listing may hold a
// hundred thousand codes, so they stay in their compact block and a card's
// values are read from it when the card is made; a new list is merged by id
// as every list of the application is (KeyedMerge).
class CreatorCodeListModel : public ListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A code list belongs to its page's state.")

public:
    enum Role { CodeIdRole = Qt::UserRole + 1, CodeRole, CreatedRole, UsedRole, UserRole };

    explicit CreatorCodeListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const CodeBlock &codes() const { return m_codes; }
    // Replaces the list, row by row where the ids allow.
    void setCodes(const CodeBlock &codes);

    // The code at this row; an empty one outside the list.
    Q_INVOKABLE Code codeAt(int row) const;
    // Sets the used flag of the code with this id; false when none is shown.
    Q_INVOKABLE bool setUsed(qint64 id, bool used);

private:
    struct Merge;
    // The roles whose values differ between this row and that row of `other`.
    QList<int> changedRoles(int row, const CodeBlock &other, qsizetype otherRow) const;

    CodeBlock m_codes;
};
