#pragma once

#include <QString>

#include <functional>

// The debug log is the console's standard output: no levels, no file.
void debugLog(const QString &line);

// Sends the log elsewhere as well (tests read it); an empty function stops that.
void setDebugLogObserver(std::function<void(const QString &)> observer);
