#include "avatar_codes_state.h"

#include "error_surface.h"

AvatarCodesState::AvatarCodesState(QObject *parent)
    : QObject(parent)
    , m_model(new CreatorCodeListModel(this))
    , m_refresh(this, QStringLiteral("Reloading a listing's codes"), [this](bool on) { m_model->setLoading(on); })
    , m_resetAll(this, QStringLiteral("Resetting a listing's codes"), [this](bool) { emit resettingAllChanged(); })
    , m_reset(this, QStringLiteral("Resetting a code"))
{
}

void AvatarCodesState::setListing(const AvatarCodeList &listing)
{
    show(listing);
}

void AvatarCodesState::setLimit(int limit)
{
    if (limit == m_limit)
        return;
    m_limit = limit;
    emit limitChanged();
}

void AvatarCodesState::show(AvatarCodeList listing)
{
    // The codes go to the model first, because the move below empties the parameter.
    m_model->setCodes(listing.codes);
    m_listing = std::move(listing);
    emit listingChanged();
}

void AvatarCodesState::refresh()
{
    m_refresh.start(Code::getCodes(m_limit), [this](QList<AvatarCodeList> listings) {
        // The last match, should the service list a listing twice.
        for (auto it = listings.rbegin(); it != listings.rend(); ++it) {
            // Compared when the answer arrives, so a listing set meanwhile is the one looked for.
            if (it->id == m_listing.id) {
                show(std::move(*it));
                return;
            }
        }
    });
}

void AvatarCodesState::resetAll()
{
    m_resetAll.start(m_listing.resetAvatarCode(), [this](bool reset) {
        if (!reset)
            ErrorSurface::instance()->show(tr("The codes were not reset. Try again."));
        // Emitted after a refusal too.
        emit refreshWanted();
    });
}

void AvatarCodesState::resetCode(int row)
{
    if (row < 0 || row >= m_model->count())
        return;
    const Code code = m_model->codeAt(row);
    m_model->setUsed(code.id, false);
    // The answer is ignored: after a refusal, the refresh brings back what the service holds.
    m_reset.start(Code::sendToggle(code.id, false), [this](bool) { emit refreshWanted(); });
}
