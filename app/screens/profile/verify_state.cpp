/*
 * Takes a six-digit verification code, checks it locally and then has the shared user object
 * verify it. An accepted code is followed by a second request, a login without arguments, and that
 * result decides between asking to close the dialog and reporting refused permission. Format
 * errors and connection problems are kept as separate texts, each with its own change signal.
 */
#include "verify_state.h"

#include "models/vrchat/vrc_user.h"
#include "net/net_errors.h"

#include <QPointer>

VerifyState::VerifyState(QObject *parent)
    : QObject(parent)
{
}

// An empty result means the code is valid. The length is checked before the characters: "12a45"
// gets the length message, "12a456" the whole-number one, and "012345" passes because the text is
// never converted to a number.
QString VerifyState::validateCode(const QString &code)
{
    if (code.isEmpty())
        return QStringLiteral("Field cannot be empty");
    if (code.size() != 6)
        return QStringLiteral("Field should only contain 6 numbers");
    // ASCII digits only: a sign, other scripts' digits or a hexadecimal
    // prefix make no code VRChat accepts.
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return QStringLiteral("Field must only be whole numbers");
    }
    return QString();
}

void VerifyState::setFactorKind(const QString &kind)
{
    // Lowered before the comparison, so a kind that differs just in letter case changes nothing
    // and emits no signal.
    const QString lowered = kind.toLower();
    if (lowered == m_factorKind)
        return;
    m_factorKind = lowered;
    emit factorKindChanged();
}

QString VerifyState::prompt() const
{
    return emailCode() ? QStringLiteral("your verification code has been sent to your email")
                       : QStringLiteral("please input your authentication code "
                                        "from your selected app");
}

void VerifyState::setCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    emit codeChanged();
}

void VerifyState::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
}

bool VerifyState::validate()
{
    setCodeError(validateCode(m_code));
    return m_codeError.isEmpty();
}

QCoro::Task<> VerifyState::verify()
{
    QPointer<VerifyState> self(this);
    setConnectionProblem(QString());
    if (!validate())
        co_return;

    VrcUser *user = VrcUser::instance();
    try {
        // A wrong code keeps the dialog open without a message.
        if (!co_await user->verify(m_factorKind, m_code))
            co_return;
        // Runs through the local pointer and not through this object, so the login goes ahead even
        // if the dialog was destroyed while the code was checked.
        const VrcUser::LoginResult result = co_await user->login();
        // A dialog that was hidden or destroyed in the meantime gets no signal, though the login
        // has already taken place.
        if (!self || !self->m_shown)
            co_return;
        if (result.error)
            emit permissionRefused();
        else
            emit closeRequested();
    } catch (const TransportError &) {
        if (self)
            self->setConnectionProblem(QStringLiteral("Could not reach VRChat. Check your connection and try again."));
    } catch (...) {
        // An unreadable answer: the dialog stays as it is.
    }
}

void VerifyState::submit()
{
    verify();
}

void VerifyState::resendCode()
{
    VrcUser::instance()->resendCode();
}

void VerifyState::setCodeError(const QString &text)
{
    if (text == m_codeError)
        return;
    m_codeError = text;
    emit codeErrorChanged();
}

void VerifyState::setConnectionProblem(const QString &text)
{
    if (text == m_connectionProblem)
        return;
    m_connectionProblem = text;
    emit connectionProblemChanged();
}
