#pragma once

#include "avatar_list_model.h"
#include "page_task.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// The avatars page's state: the signed-in creator's listings, as cards in
// `model`, and the creation of a new one.
class AvatarsScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AvatarListModel *model READ model CONSTANT)

public:
    explicit AvatarsScreenState(QObject *parent = nullptr);

    AvatarListModel *model() const { return m_model; }

    // Fetches the listings and, while this state exists, replaces the list.
    // A refusal empties it; an answer that cannot be had keeps the list as
    // it is and reaches the error surface. The model's `loading` is true
    // meanwhile; a newer reload overtakes an older one.
    Q_INVOKABLE void reload();
    // Asks the service for a new empty listing, then reloads whether or not
    // it made one (a refusal says nothing: the list shows no new card).
    Q_INVOKABLE void createAvatar();

private:
    AvatarListModel *m_model;
    PageTask m_reload;
    PageTask m_create;
};
