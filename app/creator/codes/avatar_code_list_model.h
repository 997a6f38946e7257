#pragma once

#include "code.h"
#include "record_list_model.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

// The creator's listings with their codes, as the codes page's cards, known
// by listing id.
class AvatarCodeListModel : public RecordListModel<AvatarCodeList> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The codes page's state owns its list.")

public:
    enum Role { ListingIdRole = Qt::UserRole + 1, NameRole, CountRole };

    explicit AvatarCodeListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // The listing at this row, codes included; an empty one outside the list.
    Q_INVOKABLE AvatarCodeList listingAt(int row) const;

protected:
    QVariant roleData(const AvatarCodeList &listing, int role) const override;
    QString keyOf(const AvatarCodeList &listing) const override { return QString::number(listing.id); }
};
