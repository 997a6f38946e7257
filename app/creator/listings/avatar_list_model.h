#pragma once

#include "avatar.h"
#include "record_list_model.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The signed-in creator's listings as rows, known by their listing id.
class AvatarListModel : public RecordListModel<Avatar> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The avatars page's state owns its list.")

public:
    enum Role { AvatarIdRole = Qt::UserRole + 1, NameRole };

    explicit AvatarListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The listing with this id, as the list holds it now.
    std::optional<Avatar> listing(qint64 id) const;

protected:
    QVariant roleData(const Avatar &listing, int role) const override;
    QString keyOf(const Avatar &listing) const override { return QString::number(listing.id); }
};
