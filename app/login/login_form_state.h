#pragma once

#include "login_handler.h"
#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The username and password form shared by the sign-in pages: its texts,
// the error of the last attempt, whether an attempt is under way, and what
// each field shows since it was last validated.
class LoginFormState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(LoginHandler *handler READ handler WRITE setHandler NOTIFY handlerChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString usernameError READ usernameError NOTIFY validated)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY validated)
    Q_PROPERTY(QString connectionProblem READ connectionProblem NOTIFY connectionProblemChanged)

public:
    static QString emptyField() { return tr("Empty field"); }

    explicit LoginFormState(QObject *parent = nullptr);

    // The one rule of both fields: empty text is an error of its own,
    // otherwise the error of the last attempt, if any, stands under it.
    static QString fieldError(const QString &text, const std::optional<QString> &error);

    QString username() const { return m_username; }
    void setUsername(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    LoginHandler *handler() const { return m_handler; }
    void setHandler(LoginHandler *handler);

    std::optional<QString> error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }
    bool busy() const { return m_busy; }
    QString usernameError() const { return m_usernameError; }
    QString passwordError() const { return m_passwordError; }
    // Why the last attempt got no usable answer (the handler's message when
    // the server could not be reached); empty otherwise.
    QString connectionProblem() const { return m_connectionProblem; }

    // Applies the rule to both fields; true when both are valid.
    bool validate();

    // One attempt (Enter or "Login"): validate, hand both texts to the
    // handler, show what it gave. A new attempt overtakes one still running;
    // the form is busy until the latest one ends.
    Q_INVOKABLE void submit();

signals:
    void usernameChanged();
    void passwordChanged();
    void handlerChanged();
    void errorChanged();
    void busyChanged();
    void validated();
    void connectionProblemChanged();

private:
    void setBusy(bool busy);
    void setError(std::optional<QString> error);
    void setConnectionProblem(const QString &text);
    void showFailure(const UserError &error, const QPointer<LoginHandler> &handler);

    QString m_username;
    QString m_password;
    QPointer<LoginHandler> m_handler;
    std::optional<QString> m_error;
    bool m_busy = false;
    QString m_usernameError;
    QString m_passwordError;
    QString m_connectionProblem;
    PageTask m_attempt;
};
