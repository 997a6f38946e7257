/*
 * Both ways of starting a process record the call first and then either run the callback or
 * forward to the real runner, so a faked program appears among the calls too.
 */
#include "recording_process_runner.h"

#include "unity/unity_model.h"

RecordingProcessRunner *RecordingProcessRunner::install(std::function<void()> onFaked)
{
    auto runner = std::make_unique<RecordingProcessRunner>();
    runner->m_onFaked = std::move(onFaked);
    // Taken before the move, after which `runner` can't be relied on; the caller does not own the
    // result.
    RecordingProcessRunner *raw = runner.get();
    ProcessRunner::setInstance(std::move(runner));
    return raw;
}

bool RecordingProcessRunner::faked(const QString &program) const
{
    return program == UnityModel::killProgram();
}

QCoro::Task<> RecordingProcessRunner::run(QString program, QStringList arguments, QString workingDirectory)
{
    calls.append({program, arguments, workingDirectory, false});
    if (faked(program)) {
        // Empty by default, and calling an empty std::function throws.
        if (m_onFaked)
            m_onFaked();
        co_return;
    }
    auto running = m_real->run(program, arguments, workingDirectory);
    co_await std::move(running);
}

void RecordingProcessRunner::startDetached(QString program, QStringList arguments, QString workingDirectory)
{
    calls.append({program, arguments, workingDirectory, true});
    if (faked(program)) {
        if (m_onFaked)
            m_onFaked();
        return;
    }
    m_real->startDetached(program, arguments, workingDirectory);
}
