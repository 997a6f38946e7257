#pragma once

#include <QList>
#include <QString>

// The rail's destinations, in rail order: the one table that says which
// top-level pages exist, when, and which page each shows. The main page and
// its state both read it.
struct Destination {
    enum class Needs { Nothing, VrchatSignIn, CreatorSignIn };

    QString key;
    QString label;
    QString icon;
    // The page, by its file inside the QML module; empty for a page not
    // built yet, which shows a placeholder with the label.
    QString page;
    Needs needs = Needs::Nothing;

    friend bool operator==(const Destination &, const Destination &) = default;
};

namespace Destinations {

// Every destination there may be.
const QList<Destination> &all();
// Those present for these sign-ins, in rail order.
QList<Destination> present(bool vrchatSignedIn, bool creatorSignedIn);

} // namespace Destinations
