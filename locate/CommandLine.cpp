/*
 * Walks the arguments once, noting a debug flag on the way and stopping at the first option that
 * names a mode.
 */
#include "locate/CommandLine.h"

#include <cstring>

namespace commandline {

Options scan(int argc, char **argv)
{
    static const struct {
        const char *name;
        Mode mode;
    } kModes[] = {{"--settings", Mode::Settings},
                  {"--help", Mode::Help},
                  {"--version", Mode::Version},
                  {"--locate", Mode::Locate}};
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--debug") == 0) {
            options.debug = true;
            continue;
        }
        for (const auto &option : kModes)
            if (std::strcmp(argv[i], option.name) == 0) {
                // Later arguments are not read: "--debug --locate" sets debug, while "--locate
                // --debug" leaves it false.
                options.mode = option.mode;
                return options;
            }
    }
    return options;
}

} // namespace commandline
