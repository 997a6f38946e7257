#pragma once

#include "avatar_link.h"
#include "page_task.h"
#include "vrc_code.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>
#include <QVariant>

// What the publishing page and the quick-upload page know of a code's link
// details, and the quick page's "Redeem and upload". The page calls start()
// once its code is set; results that arrive after the page is gone are
// dropped.
class CodeLinkState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    // Writes the lookup's status code to the debug log (the quick page does).
    Q_PROPERTY(bool logStatus READ logStatus WRITE setLogStatus NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString creator READ creator NOTIFY changed)
    // null until the details give them.
    Q_PROPERTY(QVariant avatarId READ avatarId NOTIFY changed)
    Q_PROPERTY(QVariant avatarName READ avatarName NOTIFY changed)
    Q_PROPERTY(bool canUpload READ canUpload NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // VRChat's legal page, which the publishing page's agreement links to.
    Q_PROPERTY(QUrl vrchatLegalUrl READ vrchatLegalUrl CONSTANT)

public:
    explicit CodeLinkState(QObject *parent = nullptr);

    QString code() const { return m_code; }
    void setCode(const QString &code);
    bool logStatus() const { return m_logStatus; }
    void setLogStatus(bool on);
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    QString creator() const { return m_creator; }
    QVariant avatarId() const { return m_avatarId; }
    QVariant avatarName() const { return m_avatarName; }
    bool canUpload() const { return !m_avatarId.isNull() && !m_avatarName.isNull(); }
    bool busy() const { return m_busy; }
    static QUrl vrchatLegalUrl();

    Q_INVOKABLE void start();
    Q_INVOKABLE void redeemAndUpload();

    // What "Redeem and upload" learned: whether the service took the code,
    // and the code's record as the service lists it now, if it does.
    struct Redemption {
        bool redeemed = false;
        std::optional<VrcCode> record;
    };
    static QCoro::Task<Redemption> redeemAndFind(QString code);

signals:
    void changed();
    // The quick page: open the upload run of this record.
    void uploadRequested(const QString &avatarName, qint64 avatarId, const QString &code);
    // The quick page: the redemption failed and nothing could be uploaded.
    void processFailed();

private:
    void showDetails(const AvatarLink &link);
    void finishRedemption(const Redemption &redemption);

    QString m_code;
    bool m_logStatus = false;
    bool m_loading = true;
    bool m_failed = false;
    QString m_creator = QStringLiteral("...");
    QVariant m_avatarId;
    QVariant m_avatarName;
    bool m_busy = false;
    PageTask m_lookup;
    PageTask m_redemption;
};
