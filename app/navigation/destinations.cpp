#include "destinations.h"

#include <QCoreApplication>

namespace Destinations {

const QList<Destination> &all()
{
    static const QList<Destination> table = [] {
        const auto label = [](const char *text) { return QCoreApplication::translate("Destinations", text); };
        using Needs = Destination::Needs;
        return QList<Destination>{
            {QStringLiteral("home"), label(QT_TRANSLATE_NOOP("Destinations", "Home")), QStringLiteral("home"),
                Needs::Nothing},
            {QStringLiteral("discovery"), label(QT_TRANSLATE_NOOP("Destinations", "Discovery")),
                QStringLiteral("search"), Needs::Nothing},
            {QStringLiteral("profile"), label(QT_TRANSLATE_NOOP("Destinations", "Profile")), QStringLiteral("person"),
                Needs::Nothing},
            {QStringLiteral("upload"), label(QT_TRANSLATE_NOOP("Destinations", "Upload")), QStringLiteral("upload"),
                Needs::VrchatSignIn},
            {QStringLiteral("codes"), label(QT_TRANSLATE_NOOP("Destinations", "Codes")), QStringLiteral("password"),
                Needs::CreatorSignIn},
            {QStringLiteral("avatars"), label(QT_TRANSLATE_NOOP("Destinations", "Avatars")), QStringLiteral("group"),
                Needs::CreatorSignIn},
        };
    }();
    return table;
}

QList<Destination> present(bool vrchatSignedIn, bool creatorSignedIn)
{
    QList<Destination> list;
    for (const Destination &destination : all()) {
        // Without a sign-in the three open pages remain. VRChat alone adds upload at index 3, the
        // creator account alone puts codes at 3 and avatars at 4, and both give all six.
        const bool shown = destination.needs == Destination::Needs::Nothing
            || (destination.needs == Destination::Needs::VrchatSignIn && vrchatSignedIn)
            || (destination.needs == Destination::Needs::CreatorSignIn && creatorSignedIn);
        if (shown)
            list.append(destination);
    }
    return list;
}

} // namespace Destinations
