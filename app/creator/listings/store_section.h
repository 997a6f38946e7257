#pragma once

#include "variant_field_model.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the edit page holds for one store (Gumroad, Shopify, Jinxxy): the
// product id, the variant id fields and whether the listing applies to
// every variant.
class StoreSection : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The avatar edit page's state owns its store sections.")
    // The store's key in a listing's "variants".
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString productId READ productId WRITE setProductId NOTIFY productIdChanged)
    Q_PROPERTY(bool everyVariant READ everyVariant WRITE setEveryVariant NOTIFY everyVariantChanged)
    Q_PROPERTY(VariantFieldModel *variants READ variants CONSTANT)

public:
    // The variant list that stands for every variant of a product.
    static inline const QStringList everyVariantIds{QStringLiteral("default")};

    StoreSection(QString key, QString title, QObject *parent = nullptr);

    QString key() const { return m_key; }
    QString title() const { return m_title; }
    QString productId() const { return m_productId; }
    void setProductId(const QString &id);
    bool everyVariant() const { return m_everyVariant; }
    void setEveryVariant(bool every);
    VariantFieldModel *variants() const { return m_variants; }

    // From a listing: its product id and the variant ids it holds for this
    // store, if any. ["default"] turns the every-variant switch on and still
    // gives its one field.
    void fill(const QString &productId, const std::optional<QStringList> &variantIds);

    Q_INVOKABLE void addVariant() { m_variants->append(); }
    Q_INVOKABLE void removeVariant(int serial) { m_variants->removeField(serial); }
    Q_INVOKABLE void setVariant(int serial, const QString &text) { m_variants->setText(serial, text); }

    // What saving stores for this store: ["default"] while the switch is on,
    // otherwise the fields that are not empty, in field order.
    QStringList savedVariants() const;

signals:
    void productIdChanged();
    void everyVariantChanged();

private:
    QString m_key;
    QString m_title;
    QString m_productId;
    bool m_everyVariant = false;
    VariantFieldModel *m_variants;
};
