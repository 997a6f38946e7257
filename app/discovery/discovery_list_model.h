#pragma once

#include "record_list_model.h"

#include <QString>
#include <QtQml/qqmlregistration.h>

// What a discovery card shows of one entry.
struct DiscoveryCard {
    QString name;
    qint64 avatarId = -1;
    // Empty when the entry has none.
    QString url;
};

// The discovery page's cards, known by their listing id.
class DiscoveryListModel : public RecordListModel<DiscoveryCard> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The discovery page's state owns its list.")

public:
    enum Role { NameRole = Qt::UserRole + 1, AvatarIdRole, UrlRole };

    explicit DiscoveryListModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

protected:
    QVariant roleData(const DiscoveryCard &card, int role) const override;
    QString keyOf(const DiscoveryCard &card) const override { return QString::number(card.avatarId); }
};
