#pragma once

#include "core/record_list_model.h"
#include "creator/codes/code.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The codes of one listing as cards, known by code id.
class CreatorCodeListModel : public RecordListModel<Code> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A code list belongs to its page's state.")

public:
    enum Role { CodeIdRole = Qt::UserRole + 1, CodeRole, CreatedRole, UsedRole, UserRole };

    explicit CreatorCodeListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The code at this row; an empty one outside the list.
    Q_INVOKABLE Code codeAt(int row) const;
    // Sets the used flag of the code with this id; false when none is shown.
    Q_INVOKABLE bool setUsed(qint64 id, bool used);

protected:
    QVariant roleData(const Code &code, int role) const override;
    QString keyOf(const Code &code) const override { return QString::number(code.id); }
};
