#include "unity/process_runner.h"

#include "core/user_error.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QProcess>

namespace {

UserError cannotStart(const QString &program, const QString &reason)
{
    return UserError(QCoreApplication::translate("ProcessRunner", "The program %1 could not be started.").arg(program),
        QStringLiteral("Starting %1 failed: %2").arg(program, reason), UserError::Kind::Unexpected);
}

// Output nobody reads must not fill a pipe and stall the child.
void discardStreams(QProcess &process)
{
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
}

// The process's state changes as a plain signal of our own. QProcess's
// state signals carry a private tag, and a queued call of an awaiting
// coroutine binds a null reference to it.
class ProcessWatch final : public QObject {
    Q_OBJECT

public:
    explicit ProcessWatch(QProcess &process)
    {
        connect(&process, &QProcess::stateChanged, this, &ProcessWatch::changed);
    }

signals:
    void changed();
};

class QtProcessRunner final : public ProcessRunner {
public:
    QCoro::Task<> run(QString program, QStringList arguments, QString workingDirectory) override
    {
        QProcess process;
        discardStreams(process);
        process.setWorkingDirectory(workingDirectory);
        process.setProgram(program);
        process.setArguments(arguments);
        bool started = false;
        QObject::connect(&process, &QProcess::started, [&started] { started = true; });
        // Followed by its state rather than QCoro's waits: a start that fails
        // must end the wait, and a Unity import may take any time.
        ProcessWatch watch(process);
        process.start(QIODevice::ReadOnly);
        while (process.state() == QProcess::Starting) {
            auto changing = qCoro(&watch, &ProcessWatch::changed);
            co_await std::move(changing);
        }
        if (!started)
            throw cannotStart(program, process.errorString());
        while (process.state() != QProcess::NotRunning) {
            auto changing = qCoro(&watch, &ProcessWatch::changed);
            co_await std::move(changing);
        }
    }

    void startDetached(QString program, QStringList arguments, QString workingDirectory) override
    {
        QProcess process;
        discardStreams(process);
        process.setWorkingDirectory(workingDirectory);
        process.setProgram(program);
        process.setArguments(arguments);
        if (!process.startDetached())
            throw cannotStart(program, process.errorString());
    }
};

std::unique_ptr<ProcessRunner> &slot()
{
    static std::unique_ptr<ProcessRunner> runner;
    return runner;
}

} // namespace

ProcessRunner &ProcessRunner::instance()
{
    auto &runner = slot();
    if (!runner)
        runner = makeReal();
    return *runner;
}

void ProcessRunner::setInstance(std::unique_ptr<ProcessRunner> runner)
{
    slot() = std::move(runner);
}

std::unique_ptr<ProcessRunner> ProcessRunner::makeReal()
{
    return std::make_unique<QtProcessRunner>();
}

#include "process_runner.moc"
