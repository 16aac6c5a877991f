// corvanta-cli: the workbench's engines from the command line.
#include "CliCommands.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#ifndef ZV_VERSION_TEXT
#define ZV_VERSION_TEXT "0.0.0.0"
#endif

namespace {
void Usage(std::FILE* out)
{
    std::fprintf(out, "usage: corvanta-cli COMMAND [ARGS...]\n"
                      "       corvanta-cli COMMAND --help | --help | --version\ncommands:\n");
    for (const CliCommand& c : CliCommands())
        std::fprintf(out, "  %s\n", c.usage);
}

bool IsHelp(std::string_view arg)
{
    return arg == "--help" || arg == "-h";
}
} // namespace

int main(int argc, char** argv)
{
    // A file-size limit makes a write fail like a full disk (EFBIG) instead of
    // ending the program half way through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc < 2) {
        Usage(stderr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (IsHelp(name)) {
        Usage(stdout);
        return 0;
    }
    if (name == "--version") {
        std::printf("corvanta-cli %s\n", ZV_VERSION_TEXT);
        return 0;
    }
    for (const CliCommand& c : CliCommands()) {
        if (name != c.name)
            continue;
        // COMMAND --help: that command's usage, whatever else is given.
        for (int i = 2; i < argc; ++i) {
            if (IsHelp(argv[i])) {
                std::printf("usage: corvanta-cli %s\n", c.usage);
                return 0;
            }
        }
        return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "corvanta-cli: unknown command '%s'\n", argv[1]);
    Usage(stderr);
    return 2;
}
