#pragma once

#include "models/vrchat/vrc_code.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The application-wide list of the user's redeemed codes, in the service's
// order. Pages read it as a list of plain maps ({code, used, avatarName,
// avatarId}); the records stay here.
class VrcCodeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QVariantList codes READ codesForQml NOTIFY changed)

public:
    static VrcCodeState *instance();
    static VrcCodeState *create(QQmlEngine *, QJSEngine *);

    QList<VrcCode> codes() const { return m_codes; }
    // Replaces the list and notifies, even when nothing changed.
    void setCodes(QList<VrcCode> codes);
    // Exact match: letter case counts.
    std::optional<VrcCode> find(const QString &code) const;

    QVariantList codesForQml() const;
    static QVariantMap toQml(const VrcCode &record);

    // For pages: a map or null.
    Q_INVOKABLE QVariant findFromQml(const QString &code) const;

    // Fetches the service's list and stores it; a list that cannot be had
    // leaves the state empty. Ends with reloadFinished(), also on failure.
    QCoro::Task<> reloadCodes();
    Q_INVOKABLE void reload();

signals:
    void changed();
    // The upload page's refresh indicator waits for it.
    void reloadFinished();

private:
    explicit VrcCodeState(QObject *parent = nullptr);

    QList<VrcCode> m_codes;
};
