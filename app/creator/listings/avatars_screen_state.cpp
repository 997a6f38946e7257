/*
 * Fills the model with the creator's listings and fetches them again after each attempt to create
 * one; the reload task drives the model's loading flag.
 */
#include "avatars_screen_state.h"

AvatarsScreenState::AvatarsScreenState(QObject *parent)
    : QObject(parent)
    , m_model(new AvatarListModel(this))
    , m_reload(this, QStringLiteral("Reloading the avatar listings"), [this](bool on) { m_model->setLoading(on); })
    , m_create(this, QStringLiteral("Creating an avatar listing"))
{
}

void AvatarsScreenState::reload()
{
    m_reload.start(Avatar::getMyAvatars(), [this](QList<Avatar> listings) { m_model->setItems(std::move(listings)); });
}

void AvatarsScreenState::createAvatar()
{
    // The result is ignored because the reload shows the outcome.
    m_create.start(Avatar::addAvatar(), [this](bool) { reload(); });
}
