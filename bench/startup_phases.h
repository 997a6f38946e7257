#pragma once

// What both start-up benchmarks (Linux, and Windows under Wine) read from a
// program's runs and print: the marks a program prints with
// VESK_REPORT_STARTUP, the medians between them, and the application's
// phases beside the floor's. Standard C++ only: the Windows runner is
// built without Qt.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace startup {

struct Sample {
    double milliseconds = 0; // start of the process to its first frame
    double peakMiB = 0;
    double cpuMilliseconds = 0; // user and system time of the whole run
    bool ok = false;
    std::map<std::string, double> phases; // the program's marks
};

using Samples = std::vector<Sample>;

// The "startup <mark> <ms>" lines a program printed.
inline void readPhases(const std::string &printed, Sample &sample)
{
    std::istringstream lines(printed);
    std::string word, phase;
    double at = 0;
    while (lines >> word) {
        if (word == "startup" && lines >> phase >> at)
            sample.phases[phase] = at;
    }
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median time between two marks of a program's runs; 0 without them.
inline double phaseMedian(const Samples &samples, const char *from, const char *to)
{
    std::vector<double> step;
    for (const Sample &s : samples)
        if (s.ok && s.phases.count(from) && s.phases.count(to))
            step.push_back(s.phases.at(to) - s.phases.at(from));
    return median(step);
}

// From the process's start to its main: the libraries loaded and relocated.
inline double startToMain(const Samples &samples)
{
    std::vector<double> start;
    for (const Sample &s : samples)
        if (s.ok && s.phases.count("first-frame"))
            start.push_back(s.milliseconds - s.phases.at("first-frame"));
    return median(start);
}

// Where the application's time goes, phase by phase. startStep names the
// first one ("exec to main", "CreateProcess to main").
inline void breakdown(const char *label, const Samples &app, const char *startStep)
{
    static const char *order[] = {"main", "application", "renderer-chosen", "window-created", "quick-types", "typeface",
        "root-built", "settings-read", "root-created", "first-frame"};
    static const char *meaning[] = {nullptr, "application object, platform plugin, style",
        "renderer choice (kept answer or probe)", "engine and native window", "QtQuick module loaded",
        "typeface and theme", "main QML compiled and instantiated", "rest of the wait for the settings (secure store)",
        "theme of the chosen brightness applied", "shown to first frame rendered"};
    std::printf("\nbreakdown of %s (medians):\n", label);
    std::printf(
        "  %-56s %6.1f ms\n", (std::string(startStep) + ": libraries loaded and relocated").c_str(), startToMain(app));
    for (std::size_t i = 1; i < std::size(order); ++i)
        std::printf("  %-56s %6.1f ms\n", meaning[i], phaseMedian(app, order[i - 1], order[i]));
}

// The floor and the application phase by phase, in the steps both take.
inline void besideTheFloor(const Samples &floor, const Samples &app, const char *startStep)
{
    std::printf("\n%-58s %8s %8s\n", "beside the floor on the same renderer (medians)", "floor", "app");
    const auto row = [](const char *what, double f, double a) {
        std::printf("  %-56s %6.1f ms %6.1f ms  %+6.1f\n", what, f, a, a - f);
    };
    row(startStep, startToMain(floor), startToMain(app));
    row("application object, platform plugin, style", phaseMedian(floor, "main", "application"),
        phaseMedian(app, "main", "application"));
    row("engine and native window (app: renderer choice too)", phaseMedian(floor, "application", "window-created"),
        phaseMedian(app, "application", "window-created"));
    row("modules loaded, root compiled and built", phaseMedian(floor, "window-created", "root-built"),
        phaseMedian(app, "window-created", "root-built"));
    row("the wait for the settings, theme applied", 0, phaseMedian(app, "root-built", "root-created"));
    row("shown to first frame rendered", phaseMedian(floor, "root-built", "first-frame"),
        phaseMedian(app, "root-created", "first-frame"));
}

} // namespace startup
