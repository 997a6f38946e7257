#include "login_form_state.h"

LoginFormState::LoginFormState(QObject *parent)
    : QObject(parent)
    , m_attempt(this, QStringLiteral("Signing in"), [this](bool on) { setBusy(on); })
{
}

QString LoginFormState::fieldError(const QString &text, const std::optional<QString> &error)
{
    if (text.isEmpty())
        return emptyField();
    return error.value_or(QString());
}

void LoginFormState::setUsername(const QString &text)
{
    if (text == m_username)
        return;
    m_username = text;
    emit usernameChanged();
}

void LoginFormState::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    emit passwordChanged();
}

void LoginFormState::setHandler(LoginHandler *handler)
{
    if (handler == m_handler)
        return;
    m_handler = handler;
    emit handlerChanged();
}

bool LoginFormState::validate()
{
    m_usernameError = fieldError(m_username, m_error);
    m_passwordError = fieldError(m_password, m_error);
    emit validated();
    return m_usernameError.isEmpty() && m_passwordError.isEmpty();
}

void LoginFormState::submit()
{
    setError(std::nullopt);
    setConnectionProblem(QString());
    if (!validate() || !m_handler) {
        // Busy for a moment all the same, so a page sees the attempt end.
        m_attempt.drop();
        setBusy(true);
        setBusy(false);
        return;
    }
    // The handler may be gone when the attempt ends; its message is read
    // only while it lives.
    QPointer<LoginHandler> handler = m_handler;
    m_attempt.start(
        handler->login(m_username, m_password), [] {},
        [handler, this](const UserError &error) { showFailure(error, handler); });
}

void LoginFormState::showFailure(const UserError &error, const QPointer<LoginHandler> &handler)
{
    switch (error.kind()) {
    case UserError::Kind::Refused:
        setError(error.userText());
        validate();
        break;
    case UserError::Kind::Unreachable:
        setConnectionProblem(handler ? handler->unreachableMessage() : error.userText());
        break;
    case UserError::Kind::Unreadable:
    case UserError::Kind::Unexpected:
        setConnectionProblem(error.userText());
        break;
    }
}

void LoginFormState::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    emit busyChanged();
}

void LoginFormState::setError(std::optional<QString> error)
{
    if (error == m_error)
        return;
    m_error = std::move(error);
    emit errorChanged();
}

void LoginFormState::setConnectionProblem(const QString &text)
{
    if (text == m_connectionProblem)
        return;
    m_connectionProblem = text;
    emit connectionProblemChanged();
}
