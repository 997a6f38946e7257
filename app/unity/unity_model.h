#pragma once

#include "page_task.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQmlEngine;
class QJSEngine;

// The Unity connection state, watched by the creator's avatars page: whether
// a launch is under way (open) and whether an SDK has connected since
// (connected). The values, and the listing chosen for the SDK, belong to the
// class and live for the whole run; the object only tells its watchers.
class UnityModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool open READ open NOTIFY changed)

public:
    static UnityModel *instance();
    static UnityModel *create(QQmlEngine *, QJSEngine *);

    static bool isConnected();
    static bool isOpen();
    // The listing last chosen for the SDK; nothing until one is.
    static std::optional<qint64> selectedAvatarId();
    static void setSelectedAvatarId(std::optional<qint64> id);

    bool connected() const { return isConnected(); }
    bool open() const { return isOpen(); }

    // An SDK has connected.
    Q_INVOKABLE void setConnected();
    // A launch begins: no SDK has connected to it yet.
    Q_INVOKABLE void setOpen();
    Q_INVOKABLE void selectAvatar(qint64 id) { setSelectedAvatarId(id); }

    // Clears both flags, then ends the Unity editors this application
    // started, with the processes they started, and waits for that;
    // watchers are told once it is over. Other editors keep running.
    QCoro::Task<> forceClose();
    // For pages: forceClose(), followed through `changed`.
    Q_INVOKABLE void requestForceClose();

    // Back to the state of a fresh process; tests only.
    static void resetForTest();

signals:
    void changed();

private:
    explicit UnityModel(QObject *parent = nullptr);

    PageTask m_closing;
};
