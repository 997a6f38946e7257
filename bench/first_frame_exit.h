#pragma once

#include "startup_timeline.h"

#include <QGuiApplication>
#include <QQuickWindow>

#include <cstdio>
#include <cstdlib>
#include <utility>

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
            StartupTimeline::mark("first-frame");
            std::puts("first-frame");
            std::fflush(stdout);
            QGuiApplication::quit();
        },
        Qt::QueuedConnection);
}
