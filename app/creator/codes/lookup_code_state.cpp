#include "lookup_code_state.h"

#include "error_surface.h"

LookupCodeState::LookupCodeState(QObject *parent)
    : QObject(parent)
    , m_toggle(this, QStringLiteral("Changing whether a code is used"), [this](bool) { emit savingChanged(); })
{
}

void LookupCodeState::setCode(const Code &code)
{
    // Kept for the comparison below: usedChanged goes out only when the flag differs, codeChanged
    // on each call.
    const bool wasUsed = m_code.used;
    m_code = code;
    emit codeChanged();
    if (wasUsed != m_code.used)
        emit usedChanged();
}

void LookupCodeState::setSource(CreatorCodeListModel *source)
{
    if (source == m_source)
        return;
    m_source = source;
    emit sourceChanged();
}

void LookupCodeState::setUsed(bool used)
{
    // Written before the equality check, so the list is set even when the page already shows this
    // value.
    if (m_source)
        m_source->setUsed(m_code.id, used);
    if (used == m_code.used)
        return;
    m_code.used = used;
    emit usedChanged();
}

void LookupCodeState::toggle(bool use)
{
    if (use == m_code.used)
        return;
    const bool before = m_code.used;
    // The record changes at once, here and in the list below this page.
    setUsed(use);
    const auto putBack = [this, before] { setUsed(before); };
    m_toggle.start(
        Code::sendToggle(m_code.id, use),
        [putBack](bool saved) {
            if (saved)
                return;
            putBack();
            ErrorSurface::instance()->show(LookupCodeState::tr("The change was not saved."));
        },
        [putBack](const UserError &error) {
            putBack();
            ErrorSurface::instance()->show(tr("The change was not saved.") + u' ' + error.userText());
        });
}
