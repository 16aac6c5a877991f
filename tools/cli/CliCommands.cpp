#include "CliCommands.h"
#include "GenerateCommand.h"
#include "RecordCommand.h"
#include "ScopeCommand.h"
#include "SpectrogramCommand.h"
#include "SpectrumCommand.h"

const std::vector<CliCommand>& CliCommands()
{
    static const std::vector<CliCommand> commands = {
        {"spectrum", ZV_SPECTRUM_USAGE, RunSpectrumCommand},
        {"window", ZV_WINDOW_USAGE, RunWindowCommand},
        {"devices", ZV_DEVICES_USAGE, RunDevicesCommand},
        {"record", ZV_RECORD_USAGE, RunRecordCommand},
        {"scope", ZV_SCOPE_USAGE, RunScopeCommand},
        {"generate", ZV_GENERATE_USAGE, RunGenerateCommand},
        {"spectrogram", ZV_SPECTROGRAM_USAGE, RunSpectrogramCommand},
    };
    return commands;
}
