#include "verify_state.h"

#include "vrc_user.h"

VerifyState::VerifyState(QObject *parent)
    : QObject(parent)
    , m_verify(this, QStringLiteral("Verifying the second factor"))
    , m_resend(this, QStringLiteral("Resending the e-mail code"))
{
}

QString VerifyState::validateCode(const QString &code)
{
    if (code.isEmpty())
        return tr("Field cannot be empty");
    // Counts UTF-16 units: "12345" stops here, while "12345 " with its trailing space passes and
    // fails the digit check below.
    if (code.size() != 6)
        return tr("Field should only contain 6 numbers");
    // ASCII digits only: a sign, other scripts' digits or a hexadecimal
    // prefix make no code VRChat accepts.
    for (const QChar c : code) {
        if (c < u'0' || c > u'9')
            return tr("Field must only be whole numbers");
    }
    return QString();
}

void VerifyState::setFactorKind(const QString &kind)
{
    // Lowered before comparing, so "emailOtp" is stored as "emailotp", equals emailKind and makes
    // emailCode() true.
    const QString lowered = kind.toLower();
    if (lowered == m_factorKind)
        return;
    m_factorKind = lowered;
    emit factorKindChanged();
}

QString VerifyState::prompt() const
{
    return emailCode() ? tr("your verification code has been sent to your email")
                       : tr("please input your authentication code "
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
    // Replaces the earlier error too: a code that is now valid clears codeError.
    setCodeError(validateCode(m_code));
    return m_codeError.isEmpty();
}

QCoro::Task<VerifyState::Outcome> VerifyState::verifyAndSignIn(QString kind, QString code)
{
    VrcUser *user = VrcUser::instance();
    // verify() has to come first: the login() after it has no user name and relies on the cookie
    // the code was verified for.
    if (!co_await user->verify(kind, code))
        co_return Outcome::WrongCode;
    const VrcUser::LoginResult result = co_await user->login();
    // Tested before the error because an unregistered result carries an error too and would
    // otherwise count as Refused.
    if (result.unregistered)
        co_return Outcome::Unregistered;
    co_return result.error ? Outcome::Refused : Outcome::SignedIn;
}

void VerifyState::submit()
{
    setConnectionProblem(QString());
    if (!validate())
        return;
    // Kind and code are copied into the coroutine, so edits to the fields while it runs do not
    // alter the request.
    m_verify.start(
        verifyAndSignIn(m_factorKind, m_code),
        [this](Outcome outcome) {
            // A wrong code keeps the dialog open without a message; a closed
            // dialog shows nothing.
            if (outcome == Outcome::WrongCode || !m_shown)
                return;
            switch (outcome) {
            case Outcome::Refused:
                emit permissionRefused();
                break;
            case Outcome::Unregistered:
                // Not the rank refusal: the account may well upload, the
                // sign-in just did not complete.
                setConnectionProblem(tr("Something went wrong"));
                break;
            case Outcome::SignedIn:
            case Outcome::WrongCode:
                emit closeRequested();
                break;
            }
        },
        [this](const UserError &error) { showFailure(error); });
}

void VerifyState::resendCode()
{
    setConnectionProblem(QString());
    m_resend.start(
        VrcUser::instance()->resendCode(),
        [this](const VrcUser::LoginResult &result) {
            if (result.error)
                setConnectionProblem(*result.error);
        },
        [this](const UserError &error) { showFailure(error); });
}

void VerifyState::showFailure(const UserError &error)
{
    setConnectionProblem(error.kind() == UserError::Kind::Unreachable
            ? tr("Could not reach VRChat. Check your connection and try again.")
            : error.userText());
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
