#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>
#include <QVariantMap>

#include <nlohmann/json.hpp>

#include <optional>

// The discovery page's state: the order it asks for and the entries of the
// last refresh that succeeded.
class DiscoveryScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shuffle READ shuffle WRITE setShuffle NOTIFY shuffleChanged)
    Q_PROPERTY(QVariantList avatars READ avatarsForQml NOTIFY avatarsChanged)

public:
    using Json = nlohmann::ordered_json;

    explicit DiscoveryScreenState(QObject *parent = nullptr);

    bool shuffle() const { return m_shuffle; }
    void setShuffle(bool shuffle);

    const QList<Json> &avatars() const { return m_avatars; }
    // One map per entry that can be shown: "name", "avatarId" and "url"
    // (empty when the entry has none).
    QVariantList avatarsForQml() const;

    // What a card shows of an entry. An entry without a text "name" or an
    // integer "id" cannot be shown; a "url" that is not text counts as none.
    static std::optional<QVariantMap> cardFields(const Json &entry);

    // Fetches the entries with the current shuffle and, while this state
    // still exists, replaces the list. A failed request keeps the list as it
    // was. Emits refreshFinished at the end, whatever the outcome.
    QCoro::Task<> refresh();
    Q_INVOKABLE void startRefresh();

signals:
    void shuffleChanged();
    void avatarsChanged();
    void refreshFinished();

private:
    bool m_shuffle = false;
    QList<Json> m_avatars;
};
