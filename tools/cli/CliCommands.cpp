/*
 * Builds the table of subcommands, pairing each name with its usage text and the function that
 * runs it.
 */
#include "CliCommands.h"
#include "GenerateCommand.h"
#include "RecordCommand.h"
#include "ResponseCommand.h"
#include "ScopeCommand.h"
#include "SpectrogramCommand.h"
#include "SpectrumCommand.h"
#include "SweepCommand.h"

const std::vector<CliCommand>& CliCommands()
{
    // A function-local static is built once on the first call and lives until the program ends, so
    // the returned reference stays valid. Entries appear in the order written here.
    static const std::vector<CliCommand> commands = {
        {"spectrum", ZV_SPECTRUM_USAGE, RunSpectrumCommand},
        {"window", ZV_WINDOW_USAGE, RunWindowCommand},
        {"devices", ZV_DEVICES_USAGE, RunDevicesCommand},
        {"record", ZV_RECORD_USAGE, RunRecordCommand},
        {"scope", ZV_SCOPE_USAGE, RunScopeCommand},
        {"generate", ZV_GENERATE_USAGE, RunGenerateCommand},
        {"sweep", ZV_SWEEP_USAGE, RunSweepCommand},
        {"response", ZV_RESPONSE_USAGE, RunResponseCommand},
        {"spectrogram", ZV_SPECTROGRAM_USAGE, RunSpectrogramCommand},
    };
    return commands;
}
