#pragma once

#include "page_task.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The redeem form of the upload page: its validation and the redemption.
class UploadScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool redeemFailed READ redeemFailed NOTIFY changed)
    // The message under the field; empty while the field is valid.
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit UploadScreenState(QObject *parent = nullptr);

    bool redeemFailed() const { return m_redeemFailed; }
    QString errorText() const { return m_errorText; }

    // Redeems `code` as typed when the field is valid. Emits redeemed() when
    // the service took it; otherwise "Unable to redeem code" stands under
    // the field until the next attempt.
    Q_INVOKABLE void redeem(const QString &code);
    // Sets errorText for `code`; true when valid.
    Q_INVOKABLE bool validate(const QString &code);

signals:
    void changed();
    void redeemed();

private:
    bool m_redeemFailed = false;
    QString m_errorText;
    PageTask m_redemption;
};
