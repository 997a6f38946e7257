#pragma once

#include <QString>

// The debug log is the console's standard output: no levels, no file.
void debugLog(const QString &line);
