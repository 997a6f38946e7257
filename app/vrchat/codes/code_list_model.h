#pragma once

#include "record_list_model.h"
#include "vrc_code.h"

#include <QtQml/qqmlregistration.h>

// The user's redeemed codes as rows, known by their code text.
class CodeListModel : public RecordListModel<VrcCode> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The redeemed codes live in VrcCodeState.")

public:
    // Starts above Qt::UserRole, clear of the roles Qt itself uses.
    enum Role { CodeRole = Qt::UserRole + 1, UsedRole, AvatarNameRole, AvatarIdRole };

    explicit CodeListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const VrcCode &code, int role) const override;
    QString keyOf(const VrcCode &code) const override { return code.code; }
};
