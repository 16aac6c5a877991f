// Subcommands of corvanta-cli. Each lives in a file of its own and is listed in
// CliCommands.cpp. run() gets argv starting at the subcommand's own name and
// returns the process exit status.
#pragma once
#include <vector>

struct CliCommand {
    const char* name;
    const char* usage;
    int (*run)(int argc, char** argv);
};

const std::vector<CliCommand>& CliCommands();
