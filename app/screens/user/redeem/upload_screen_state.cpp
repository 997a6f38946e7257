/*
 * Checks a code, sends it for redemption and turns the outcome into a signal or an error text. A
 * refused or failed redemption sets a flag and validates again, so one text serves both the local
 * check and the server's outcome.
 */
#include "upload_screen_state.h"

#include "models/vrchat/vrc_code.h"
#include "net/net_errors.h"

#include <QCoro/QCoroTask>
#include <QPointer>

struct UploadScreenTasks {
    static QCoro::Task<> redeem(QPointer<UploadScreenState> state, QString code)
    {
        bool ok = false;
        try {
            ok = co_await VrcCode::redeem(code);
        } catch (const NetError &) {
            // Nothing came back: the redemption did not happen.
        }
        if (!state)
            co_return;
        if (ok) {
            emit state->redeemed();
            co_return;
        }
        state->m_redeemFailed = true;
        state->validate(code);
    }
};

UploadScreenState::UploadScreenState(QObject *parent)
    : QObject(parent)
{
}

bool UploadScreenState::validate(const QString &code)
{
    // The flag outranks the other checks: while it is set, even a filled code gives false, which
    // is why redeem() clears it first.
    if (m_redeemFailed)
        m_errorText = QStringLiteral("Unable to redeem code");
    else if (code.isEmpty())
        m_errorText = QStringLiteral("Field cannot be empty");
    else
        m_errorText.clear();
    emit changed();
    return m_errorText.isEmpty();
}

void UploadScreenState::redeem(const QString &code)
{
    // The last failure's message goes before the new attempt leaves.
    m_redeemFailed = false;
    if (!validate(code))
        return;
    UploadScreenTasks::redeem(this, code);
}
