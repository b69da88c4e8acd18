#pragma once

// The program that the launcher stands in front of, in its folder beside the
// launcher's (RINGCAST_PROGRAM_FROM_BINDIR), so an install moved elsewhere
// and the build folder work alike.
namespace launcher {

// Replaces this process with the program, with the same arguments and the
// same environment. Returns only when that fails (said on stderr), with the
// status to exit with.
int runProgram(char **argv);

} // namespace launcher
