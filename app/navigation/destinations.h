#pragma once

#include <QList>
#include <QString>

// The rail's destinations, in rail order: the one table that says which
// top-level pages exist and when. The main page shows each by its key.
struct Destination {
    enum class Needs { Nothing, VrchatSignIn, CreatorSignIn };

    QString key;
    QString label;
    QString icon;
    Needs needs = Needs::Nothing;

    friend bool operator==(const Destination &, const Destination &) = default;
};

namespace Destinations {

// Every destination there may be.
const QList<Destination> &all();
// Those present for these sign-ins, in rail order.
QList<Destination> present(bool vrchatSignedIn, bool creatorSignedIn);

} // namespace Destinations
