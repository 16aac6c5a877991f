// corvanta-cli: the workbench's engines from the command line.
#include "CliCommands.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {
void Usage()
{
    std::fprintf(stderr, "usage: corvanta-cli COMMAND [ARGS...]\ncommands:\n");
    for (const CliCommand& c : CliCommands())
        std::fprintf(stderr, "  %s\n", c.usage);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        Usage();
        return 2;
    }
    const std::string_view name = argv[1];
    for (const CliCommand& c : CliCommands()) {
        if (name == c.name)
            return c.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "corvanta-cli: unknown command '%s'\n", argv[1]);
    Usage();
    return 2;
}
