#include "recording_process_runner.h"

RecordingProcessRunner *RecordingProcessRunner::install(std::function<void()> beforeEnding)
{
    auto runner = std::make_unique<RecordingProcessRunner>();
    runner->m_beforeEnding = std::move(beforeEnding);
    RecordingProcessRunner *raw = runner.get();
    ProcessRunner::setInstance(std::move(runner));
    return raw;
}

QCoro::Task<> RecordingProcessRunner::run(QString program, QStringList arguments, QString workingDirectory)
{
    calls.append({program, arguments, workingDirectory, false, false});
    auto running = m_real->run(program, arguments, workingDirectory);
    co_await std::move(running);
}

void RecordingProcessRunner::startDetached(QString program, QStringList arguments, QString workingDirectory)
{
    calls.append({program, arguments, workingDirectory, true, false});
    m_real->startDetached(program, arguments, workingDirectory);
}

QCoro::Task<> RecordingProcessRunner::endStarted()
{
    calls.append({QString(), QStringList(), QString(), false, true});
    if (m_beforeEnding)
        m_beforeEnding();
    auto ending = m_real->endStarted();
    co_await std::move(ending);
}
