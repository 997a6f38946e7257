#pragma once

#include "discovery_list_model.h"
#include "page_task.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <nlohmann/json.hpp>

#include <optional>

// The discovery page's state: the order it asks for and the entries of the
// last refresh that succeeded, as cards in `model`.
class DiscoveryScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shuffle READ shuffle WRITE setShuffle NOTIFY shuffleChanged)
    Q_PROPERTY(DiscoveryListModel *model READ model CONSTANT)

public:
    using Json = nlohmann::ordered_json;

    explicit DiscoveryScreenState(QObject *parent = nullptr);

    bool shuffle() const { return m_shuffle; }
    void setShuffle(bool shuffle);

    // The cards of the last refresh that succeeded, in the service's order.
    DiscoveryListModel *model() const { return m_model; }

    // What a card shows of an entry. An entry without a text "name" or an
    // integer "id" cannot be shown; a "url" that is not text counts as none.
    static std::optional<DiscoveryCard> cardFields(const Json &entry);

    // Fetches the entries with the current shuffle and, while this state
    // still exists, replaces the list. A failed status empties it; an answer
    // that cannot be read keeps the list as it was and reaches the error
    // surface. Emits refreshFinished at the end, whatever the outcome.
    Q_INVOKABLE void refresh();

signals:
    void shuffleChanged();
    void refreshFinished();

private:
    bool m_shuffle = false;
    DiscoveryListModel *m_model;
    PageTask m_refresh;
};
