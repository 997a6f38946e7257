/*
 * Runs a sign-in attempt for a form and publishes each step through signals. An attempt clears the
 * old messages, turns busy on, checks both fields and then awaits the handler. A message from the
 * handler becomes the shared error, which a second validation puts under both fields. An
 * unreachable server fills the separate connection problem instead, so the fields stay unmarked.
 */
#include "login_form_state.h"

#include "net/net_errors.h"

LoginFormState::LoginFormState(QObject *parent)
    : QObject(parent)
{
}

// The message for an empty field comes before the attempt's error. With neither, the result is an
// empty string, which validate() counts as valid.
QString LoginFormState::fieldError(const QString &text, const std::optional<QString> &error)
{
    if (text.isEmpty())
        return emptyField;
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

QCoro::Task<> LoginFormState::attempt()
{
    QPointer<LoginFormState> self(this);
    // The old error has to go before validate() runs: it would mark filled fields as wrong and
    // stop the retry.
    setError(std::nullopt);
    setConnectionProblem(QString());
    setBusy(true);
    if (!validate() || !m_handler) {
        setBusy(false);
        co_return;
    }

    QPointer<LoginHandler> handler = m_handler;
    std::optional<QString> result;
    QString problem;
    try {
        result = co_await handler->login(m_username, m_password);
    } catch (const TransportError &) {
        // The handler may be gone by now; its message is read only while it lives.
        problem = handler ? handler->unreachableMessage() : QString();
    } catch (...) {
        // An unreadable answer: nothing the user can act on, the form just goes idle.
    }
    // The form may have been destroyed during the await, so no member is touched before this
    // check.
    if (!self)
        co_return;

    if (result) {
        setError(result);
        validate();
    }
    if (!problem.isEmpty())
        setConnectionProblem(problem);
    setBusy(false);
}

void LoginFormState::submit()
{
    // Nothing waits: the page follows busy, the errors and the session.
    attempt();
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
