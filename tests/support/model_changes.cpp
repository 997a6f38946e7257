#include "model_changes.h"

ModelChanges::ModelChanges(QAbstractItemModel &model)
{
    QObject::connect(
        &model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex &, int first, int last) {
            lines << QStringLiteral("insert %1-%2").arg(first).arg(last);
        });
    QObject::connect(
        &model, &QAbstractItemModel::rowsRemoved, &model, [this](const QModelIndex &, int first, int last) {
            lines << QStringLiteral("remove %1-%2").arg(first).arg(last);
        });
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model, [this] { lines << QStringLiteral("move"); });
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { lines << QStringLiteral("reset"); });
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
        [&model, this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
            QStringList names;
            for (int role : roles)
                names << QString::fromUtf8(model.roleNames().value(role));
            names.sort();
            lines << QStringLiteral("change %1-%2 [%3]").arg(from.row()).arg(to.row()).arg(names.join(u','));
        });
}
