#pragma once

#include "code_list_model.h"
#include "page_task.h"
#include "vrc_code.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The application-wide list of the user's redeemed codes, in the service's
// order. Pages show it through `model`, whose rows are updated in place
// when a reload brings the same codes back.
class VrcCodeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(CodeListModel *model READ model CONSTANT)

public:
    static VrcCodeState *instance();
    static VrcCodeState *create(QQmlEngine *, QJSEngine *);

    QList<VrcCode> codes() const { return m_model->items(); }
    CodeListModel *model() const { return m_model; }
    // Replaces the list and notifies, even when nothing changed.
    void setCodes(QList<VrcCode> codes);
    // Exact match: letter case counts.
    std::optional<VrcCode> find(const QString &code) const;

    // For pages: the record's row as a map ({code, used, avatarName,
    // avatarId}), or null.
    Q_INVOKABLE QVariant findFromQml(const QString &code) const;

    // Fetches the service's list and stores it; a refusal gives an empty
    // list. An answer that cannot be had keeps the list as it is, and the
    // reason reaches the error surface. The model's `loading` is true
    // meanwhile; a newer reload overtakes an older one.
    Q_INVOKABLE void reload();

signals:
    void changed();

private:
    explicit VrcCodeState(QObject *parent = nullptr);

    CodeListModel *m_model;
    PageTask m_reload;
};
