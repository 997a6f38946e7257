#pragma once

#include "unity_account.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

// The Unity workspace's operations: the editors installed under the editors
// folder, opening a project with one of them, and the local server through
// which the SDK inside Unity receives the creator's API key and the chosen
// listing.
class UnityController {
public:
    // The port the SDK connects to on 127.0.0.1.
    static constexpr quint16 handOffPort = 9067;

    // The editors folder, or nothing when none is set.
    static std::optional<QString> path();
    // The full paths of the entries directly inside the editors folder, in
    // the order the file system lists them; empty when no folder is set.
    // Throws UserError when the folder does not exist or cannot be listed.
    static QCoro::Task<QStringList> editors();
    // The last element of each of editors(), in the same order.
    static QCoro::Task<QStringList> editorNames();
    // The editor's program inside the editors folder; nothing when no folder
    // is set.
    static std::optional<QString> editorExecutable(const QString &editorName);

    // With a package: imports it into the project in a batch run and waits
    // for Unity to quit. Then, unless the launch was cancelled meanwhile
    // (the open flag cleared), starts the editor on the project without
    // waiting. An empty build target leaves the project's own. Throws
    // UserError when the editor's program is missing or cannot be started.
    static QCoro::Task<> openUnityProject(
        QString editorName, QString projectFolder, std::optional<QString> packagePath, QString buildTarget);
    // The two argument lists, in Unity's order.
    static QStringList importArguments(const QString &packagePath, const QString &buildTarget);
    static QStringList startArguments(const QString &buildTarget);

    // Listens on 127.0.0.1:9067 and, for each connection of this user's
    // programs, marks the SDK connected, writes the hand-off message and
    // closes; who connected is asked off the window's thread. From a
    // sign-out to the next sign-in nobody is answered. Returns at once.
    // While the server listens a later call changes nothing. A port held by
    // another instance of this application is left to it silently; held by
    // any other program, the creator is told on the error surface, since the
    // SDK would connect there.
    static void startServer();
    static bool serverListening();
    // The creator's API key, a line feed, then the chosen listing's id or
    // "null". Holds the API key: never logged.
    static QByteArray handOffMessage();
    // The account the workspace works for (see UnityAccount).
    static void setAccount(UnityAccount account);
    static const UnityAccount &account();
};
