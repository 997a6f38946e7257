#pragma once

#include "unity/process_runner.h"

#include <QList>

#include <functional>
#include <memory>

// Records every process the Unity code starts. Programs it is told to fake,
// and always the command that ends every Unity process, are not run:
// `onFaked` runs in their place (to play their part against the test's own
// children). Everything else runs for real.
class RecordingProcessRunner final : public ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        bool detached = false;
    };

    // Installs a new recorder as the process-wide runner and gives it.
    static RecordingProcessRunner *install(std::function<void()> onFaked = {});

    QCoro::Task<> run(QString program, QStringList arguments, QString workingDirectory) override;
    void startDetached(QString program, QStringList arguments, QString workingDirectory) override;

    QList<Call> calls;

private:
    bool faked(const QString &program) const;

    std::function<void()> m_onFaked;
    std::unique_ptr<ProcessRunner> m_real = ProcessRunner::makeReal();
};
