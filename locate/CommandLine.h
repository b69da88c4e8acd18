#pragma once

// What a command line asks for, read the same way by the launcher (which
// sends "--locate" without loading Qt) and by the program itself.
namespace commandline {

enum class Mode { Normal, Settings, Help, Version, Locate };

struct Options {
    Mode mode = Mode::Normal;
    bool debug = false;
};

// Exact, case-sensitive matches; the first "--settings", "--help",
// "--version" or "--locate" decides.
Options scan(int argc, char **argv);

} // namespace commandline
