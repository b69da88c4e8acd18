#pragma once

// The whole program: display check, command line, start-up, event loop and
// teardown. Returns the process's exit status.
int runRingcast(int &argc, char **argv);
