#pragma once

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <utility>

// With VESK_REPORT_STARTUP set, as the application does: prints a start-up
// phase and the milliseconds since the first one, for the benchmark's
// breakdown of the floor beside the application's.
inline void markStartup(const char *phase)
{
    static const bool reporting = std::getenv("VESK_REPORT_STARTUP") != nullptr;
    if (!reporting)
        return;
    static QElapsedTimer sinceFirst;
    if (!sinceFirst.isValid())
        sinceFirst.start();
    std::printf("startup %s %.2f\n", phase, double(sinceFirst.nsecsElapsed()) / 1e6);
    std::fflush(stdout);
}

// With VESK_EXIT_AFTER_FIRST_FRAME set, as the application does: prints
// "first-frame" once the window's first frame is on screen and quits, so
// that the start-up benchmark can time the floors like the application.
inline void exitAfterFirstFrameIfAsked(QQuickWindow &window)
{
    if (!std::getenv("VESK_EXIT_AFTER_FIRST_FRAME"))
        return;
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, qApp,
        [reported = false]() mutable {
            if (std::exchange(reported, true))
                return;
            markStartup("first-frame");
            std::puts("first-frame");
            std::fflush(stdout);
            QGuiApplication::quit();
        },
        Qt::QueuedConnection);
}
