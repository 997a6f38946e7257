#include "platform_host.h"

namespace PlatformHost {

void setUpConsole()
{
}

void initialiseCom()
{
}

QStringList applicationArguments(int argc, char **argv)
{
    QStringList arguments;
    // With argc 1 or 0 the loop never runs and the list stays empty.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void raiseRunningWindow(bool)
{
}

void prepareMainWindow(QWindow *)
{
}

void fitFrame(QWindow *, const QRect &)
{
}

void endAfterGraphicsFailure(int)
{
}

} // namespace PlatformHost
