#pragma once

#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The second-factor dialog: the kind of code asked for, the code, its
// validation and the verification followed by the sign-in it completes.
class VerifyState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString factorKind READ factorKind WRITE setFactorKind NOTIFY factorKindChanged)
    Q_PROPERTY(bool emailCode READ emailCode NOTIFY factorKindChanged)
    Q_PROPERTY(QString prompt READ prompt NOTIFY factorKindChanged)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString codeError READ codeError NOTIFY codeErrorChanged)
    Q_PROPERTY(QString connectionProblem READ connectionProblem NOTIFY connectionProblemChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)

public:
    static inline const QString emailKind = QStringLiteral("emailotp");

    explicit VerifyState(QObject *parent = nullptr);

    // Empty when the code is valid; otherwise the first rule it breaks.
    static QString validateCode(const QString &code);

    // Kept lower-cased, as it is compared and put into the address.
    QString factorKind() const { return m_factorKind; }
    void setFactorKind(const QString &kind);
    bool emailCode() const { return m_factorKind == emailKind; }
    QString prompt() const;
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString codeError() const { return m_codeError; }
    // Why the verification, the sign-in after it or a resend got no usable
    // answer; empty otherwise.
    QString connectionProblem() const { return m_connectionProblem; }
    // Whether the dialog is on screen; results for a closed dialog are dropped.
    bool shown() const { return m_shown; }
    void setShown(bool shown);

    bool validate();

    // Verifies the code and then signs in with the session's cookie.
    Q_INVOKABLE void submit();
    // Asks VRChat for a new code; only a failure is shown.
    Q_INVOKABLE void resendCode();

    // What a verification came to: a wrong code, or the sign-in's result
    // (Unregistered: VRChat took it, the service did not).
    enum class Outcome { WrongCode, SignedIn, Refused, Unregistered };
    static QCoro::Task<Outcome> verifyAndSignIn(QString kind, QString code);

signals:
    void factorKindChanged();
    void codeChanged();
    void codeErrorChanged();
    void connectionProblemChanged();
    void shownChanged();
    // The sign-in completed or ended without a message.
    void closeRequested();
    // The sign-in after the code gave an error, whatever it said.
    void permissionRefused();

private:
    void setCodeError(const QString &text);
    void setConnectionProblem(const QString &text);
    void showFailure(const UserError &error);

    QString m_factorKind;
    QString m_code;
    QString m_codeError;
    QString m_connectionProblem;
    bool m_shown = false;
    PageTask m_verify;
    PageTask m_resend;
};
