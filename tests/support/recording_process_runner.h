#pragma once

#include "process_runner.h"

#include <QList>

#include <functional>
#include <memory>

// Records every process the Unity code starts and every ending it asks for,
// and passes them on to a real runner of its own. That runner ends only
// what it started itself, so the test's other processes, and any real
// editor, are never touched.
class RecordingProcessRunner final : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        bool detached = false;
        // An endStarted() call: no program.
        bool ending = false;
    };

    // Installs a new recorder as the process-wide runner and gives it.
    // `beforeEnding` runs when an ending is asked for, before it is passed
    // on.
    static RecordingProcessRunner *install(std::function<void()> beforeEnding = {});

    QCoro::Task<> run(QString program, QStringList arguments, QString workingDirectory) override;
    void startDetached(QString program, QStringList arguments, QString workingDirectory) override;
    QCoro::Task<> endStarted() override;

    QList<Call> calls;

private:
    std::function<void()> m_beforeEnding;
    std::unique_ptr<ProcessRunner> m_real = ProcessRunner::makeReal();
};
