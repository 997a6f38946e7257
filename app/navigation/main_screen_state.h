#pragma once

#include "destinations.h"
#include "session_restore.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantList>

// The main page's state: which top-level pages exist for the current
// sign-ins, which one is shown, and the restore of both sign-ins at start.
class MainScreenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList destinations READ destinationsForQml NOTIFY destinationsChanged)
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QString selectedKey READ selectedKey NOTIFY selectedKeyChanged)

public:
    using Destination = ::Destination;

    explicit MainScreenState(QObject *parent = nullptr);

    static QList<Destination> destinationsFor(bool vrchatSignedIn, bool creatorSignedIn)
    {
        return Destinations::present(vrchatSignedIn, creatorSignedIn);
    }

    // Rebuilds the destinations for these sign-ins, keeping the index.
    void applySignIns(bool vrchatSignedIn, bool creatorSignedIn);

    QList<Destination> destinations() const { return m_destinations; }
    QVariantList destinationsForQml() const;
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    QString selectedKey() const;

    // Runs the restore once; later calls do nothing.
    Q_INVOKABLE void restore();
    static void setRestoreSteps(SessionRestore steps);

signals:
    void destinationsChanged();
    void selectedIndexChanged();
    void selectedKeyChanged();

private:
    void rebuild();

    QList<Destination> m_destinations;
    int m_selectedIndex = 0;
    bool m_restored = false;
};
