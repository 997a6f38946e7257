/*
 * Fetches the discovery entries and turns them into maps for QML. refresh asks with the current
 * shuffle, replaces the stored list on success and then signals its end. The entries are kept as
 * raw JSON, and the cards are built from them whenever the avatars property is read.
 */
#include "discovery_screen_state.h"

#include "models/api/avatar.h"
#include "net/json_fields.h"
#include "net/net_errors.h"

#include <QPointer>

DiscoveryScreenState::DiscoveryScreenState(QObject *parent)
    : QObject(parent)
{
}

void DiscoveryScreenState::setShuffle(bool shuffle)
{
    if (shuffle == m_shuffle)
        return;
    m_shuffle = shuffle;
    emit shuffleChanged();
}

std::optional<QVariantMap> DiscoveryScreenState::cardFields(const Json &entry)
{
    const auto name = entry.find("name");
    const auto id = entry.find("id");
    if (name == entry.end() || !name->is_string() || id == entry.end() || !id->is_number_integer())
        return std::nullopt;
    // A missing or unusable url does not drop the card: {"name": "Fox", "id": 7, "url": null}
    // still gives one, with an empty address.
    const auto url = entry.find("url");
    const QString address = url != entry.end() && url->is_string() ? JsonFields::toQString(*url) : QString();
    return QVariantMap{
        {QStringLiteral("name"), JsonFields::toQString(*name)},
        {QStringLiteral("avatarId"), QVariant::fromValue<qint64>(id->get<qint64>())},
        {QStringLiteral("url"), address},
    };
}

QVariantList DiscoveryScreenState::avatarsForQml() const
{
    QVariantList cards;
    // Entries that cannot be shown are skipped, so a card's position may differ from its entry's
    // position in m_avatars.
    for (const Json &entry : m_avatars) {
        if (auto fields = cardFields(entry))
            cards.append(*fields);
    }
    return cards;
}

QCoro::Task<> DiscoveryScreenState::refresh()
{
    // Becomes null when this object is destroyed, so it must be checked after the wait before any
    // member is touched.
    QPointer<DiscoveryScreenState> self(this);
    std::optional<QList<Json>> entries;
    try {
        entries = co_await Avatar::discover(m_shuffle);
    } catch (const NetError &) {
        // The page names no message for this: the previous cards stay.
    }
    // The page may have been closed while the request ran.
    if (!self)
        co_return;
    // Unset means the request failed; a successful but empty answer is set and clears the cards.
    if (entries) {
        m_avatars = std::move(*entries);
        emit avatarsChanged();
    }
    emit refreshFinished();
}

void DiscoveryScreenState::startRefresh()
{
    // Runs on by itself; refreshFinished tells the page when it is done.
    refresh();
}
