#pragma once

// Marks of the start-up's phases, printed on standard output as
// "startup <phase> <milliseconds since the first mark>" when the variable
// VESK_REPORT_STARTUP is set, for the start-up benchmark's breakdown.
// Otherwise a mark costs one check.
namespace StartupTimeline {

void mark(const char *phase);

} // namespace StartupTimeline
