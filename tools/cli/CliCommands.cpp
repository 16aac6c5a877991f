#include "CliCommands.h"
#include "SpectrumCommand.h"

const std::vector<CliCommand>& CliCommands()
{
    static const std::vector<CliCommand> commands = {
        {"spectrum", ZV_SPECTRUM_USAGE, RunSpectrumCommand},
        {"window", ZV_WINDOW_USAGE, RunWindowCommand},
    };
    return commands;
}
