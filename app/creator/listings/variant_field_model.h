#pragma once

#include "record_list_model.h"

#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// One variant id field of a store section. The serial tells fields apart
// while they hold the same text.
struct VariantField {
    int serial = 0;
    QString text;
};

// A store section's variant id fields, in field order.
class VariantFieldModel : public RecordListModel<VariantField> {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A store section owns its variant fields.")

public:
    enum Role { SerialRole = Qt::UserRole + 1, TextRole };

    explicit VariantFieldModel(QObject *parent = nullptr);

    QHash<int, QByteArray> roleNames() const override;

    // One field per text, in order, in place of the fields held.
    void fill(const QStringList &texts);
    // A new empty field at the end.
    void append();
    void removeField(int serial);
    void setText(int serial, const QString &text);
    // The fields' texts, in field order.
    QStringList texts() const;

protected:
    QVariant roleData(const VariantField &field, int role) const override;
    QString keyOf(const VariantField &field) const override { return QString::number(field.serial); }

private:
    int m_nextSerial = 0;
};
