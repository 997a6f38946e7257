#include "startup_timeline.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <cstdio>

namespace StartupTimeline {

void mark(const char *phase)
{
    static const bool reporting = qEnvironmentVariableIsSet("VESK_REPORT_STARTUP");
    if (!reporting)
        return;
    static QElapsedTimer sinceFirst;
    if (!sinceFirst.isValid())
        sinceFirst.start();
    // Nanoseconds over 1e6 are milliseconds: 12340000 prints as 12.34.
    std::printf("startup %s %.2f\n", phase, double(sinceFirst.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
}

} // namespace StartupTimeline
