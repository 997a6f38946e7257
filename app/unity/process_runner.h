#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>

// Starts programs for the Unity workspace: always a program and an argument
// list, never a shell command line. Replaceable so that tests can record
// what runs.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Runs `program` and completes when it has exited; its exit code and
    // output are not looked at. Throws UserError when it cannot be started.
    virtual QCoro::Task<> run(QString program, QStringList arguments, QString workingDirectory) = 0;
    // Starts `program` without waiting for it or watching it. Throws
    // UserError when it cannot be started.
    virtual void startDetached(QString program, QStringList arguments, QString workingDirectory) = 0;
    // Ends, by force, the programs this runner has started that still run,
    // with the processes they started in turn, and nothing else: an editor
    // of the same name and user that was opened another way keeps its
    // unsaved work. Completes once they have been told to end.
    virtual QCoro::Task<> endStarted() = 0;

    // The process-wide runner: real processes unless replaced.
    static ProcessRunner &instance();
    // Null puts the real runner back.
    static void setInstance(std::unique_ptr<ProcessRunner> runner);
    // A runner over real processes, for a replacement that passes calls
    // through.
    static std::unique_ptr<ProcessRunner> makeReal();
};
