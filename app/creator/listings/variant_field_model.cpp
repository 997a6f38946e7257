/*
 * Keeps the variant fields as rows known by a serial instead of by position or text. fill and
 * append hand out serials from one counter, and edits and removals name their field by it.
 */
#include "variant_field_model.h"

VariantFieldModel::VariantFieldModel(QObject *parent)
    : RecordListModel(parent)
{
}

QHash<int, QByteArray> VariantFieldModel::roleNames() const
{
    return {{SerialRole, "serial"}, {TextRole, "text"}};
}

void VariantFieldModel::fill(const QStringList &texts)
{
    QList<VariantField> fields;
    // The counter carries on across fills: after serials 0 and 1, a refill starts at 2, so a
    // serial from the old rows cannot hit a new one.
    for (const QString &text : texts)
        fields.append({m_nextSerial++, text});
    setItems(std::move(fields));
}

void VariantFieldModel::append()
{
    insert(rowCount(), {m_nextSerial++, QString()});
}

void VariantFieldModel::removeField(int serial)
{
    // The text must be built as keyOf builds it. A serial with no row removes nothing.
    if (const auto row = find(QString::number(serial)))
        remove(*row);
}

void VariantFieldModel::setText(int serial, const QString &text)
{
    update({serial, text});
}

QStringList VariantFieldModel::texts() const
{
    QStringList out;
    for (const VariantField &field : items())
        out.append(field.text);
    return out;
}

QVariant VariantFieldModel::roleData(const VariantField &field, int role) const
{
    switch (role) {
    case SerialRole:
        return field.serial;
    case TextRole:
        return field.text;
    }
    return {};
}
