#include "discovery_screen_state.h"

#include "avatar.h"
#include "error_surface.h"
#include "json_fields.h"

DiscoveryScreenState::DiscoveryScreenState(QObject *parent)
    : QObject(parent)
    , m_model(new DiscoveryListModel(this))
    , m_refresh(this, QStringLiteral("Refreshing the discovery page"), [this](bool on) { m_model->setLoading(on); })
{
}

void DiscoveryScreenState::setShuffle(bool shuffle)
{
    if (shuffle == m_shuffle)
        return;
    m_shuffle = shuffle;
    emit shuffleChanged();
}

std::optional<DiscoveryCard> DiscoveryScreenState::cardFields(const Json &entry)
{
    const auto name = entry.find("name");
    const auto id = entry.find("id");
    // The order matters: each iterator is compared with end() before it is dereferenced.
    if (name == entry.end() || !name->is_string() || id == entry.end() || !JsonFields::isInteger(*id))
        return std::nullopt;
    const auto url = entry.find("url");
    const QString address = url != entry.end() && url->is_string() ? JsonFields::toQString(*url) : QString();
    return DiscoveryCard{JsonFields::toQString(*name), id->get<qint64>(), address};
}

void DiscoveryScreenState::refresh()
{
    m_refresh.start(
        Avatar::discover(m_shuffle),
        [this](const QList<Json> &entries) {
            QList<DiscoveryCard> cards;
            // One unusable entry does not spoil the answer: of three entries with one lacking an
            // "id", two cards remain.
            for (const Json &entry : entries)
                if (auto card = cardFields(entry))
                    cards.append(std::move(*card));
            // Set before the signal, so a slot on refreshFinished finds the new cards.
            m_model->setItems(std::move(cards));
            emit refreshFinished();
        },
        [this](const UserError &error) {
            // The previous cards stay.
            ErrorSurface::instance()->show(error.userText());
            emit refreshFinished();
        });
}
