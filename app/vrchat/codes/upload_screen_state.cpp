#include "upload_screen_state.h"

#include "vrc_code.h"

UploadScreenState::UploadScreenState(QObject *parent)
    : QObject(parent)
    , m_redemption(this, QStringLiteral("Redeeming a code"))
{
}

bool UploadScreenState::validate(const QString &code)
{
    if (m_redeemFailed)
        m_errorText = tr("Unable to redeem code");
    else if (code.isEmpty())
        m_errorText = tr("Field cannot be empty");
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
    const auto settle = [this, code](bool ok) {
        if (ok) {
            emit redeemed();
            return;
        }
        m_redeemFailed = true;
        validate(code);
    };
    // Without an answer the redemption did not happen: the field says so,
    // and the debug log says why.
    m_redemption.start(VrcCode::redeem(code), settle, [settle](const UserError &) { settle(false); });
}
