/*
 * Carries one store's product id and variant ids from a listing into editable fields and back.
 * fill loads both, and savedVariants reads the variants back for saving. The every-variant switch
 * overrides the fields there without clearing them.
 */
#include "store_section.h"

StoreSection::StoreSection(QString key, QString title, QObject *parent)
    : QObject(parent)
    , m_key(std::move(key))
    , m_title(std::move(title))
    , m_variants(new VariantFieldModel(this))
{
}

void StoreSection::setProductId(const QString &id)
{
    if (id == m_productId)
        return;
    m_productId = id;
    emit productIdChanged();
}

void StoreSection::setEveryVariant(bool every)
{
    if (every == m_everyVariant)
        return;
    m_everyVariant = every;
    emit everyVariantChanged();
}

void StoreSection::fill(const QString &productId, const std::optional<QStringList> &variantIds)
{
    setProductId(productId);
    m_variants->fill(variantIds.value_or(QStringList()));
    // The whole list is compared: ["default", "a"] or no list at all leaves the switch off.
    setEveryVariant(variantIds == everyVariantIds);
}

QStringList StoreSection::savedVariants() const
{
    if (m_everyVariant)
        return everyVariantIds;
    QStringList ids;
    for (const QString &text : m_variants->texts())
        if (!text.isEmpty())
            ids.append(text);
    return ids;
}
