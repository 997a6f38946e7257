#pragma once

// The whole application run: window, engine, start-up and event loop.
// Returns the process exit code.
int runApplication(int argc, char *argv[]);
