// Fuzz target: the argument parsing of `corvanta-cli generate`, and the WAV
// file it then writes. The input is the argument list after the command's
// name, one argument per line (see CliArgs.h); the file lands in the harness's
// own folder.
//
// One cap: a --seconds value that reads as a finite number above 0.05 is
// passed as 0.05, since the command takes up to a day (gigabytes of samples)
// and the length of the file is not what is fuzzed. Values that do not read as
// a number are passed as they are, so the command's refusals run.
#include "CliArgs.h"
#include "GenerateCommand.h"

#include <cmath>
#include <cstdlib>

namespace {

void CapSeconds(std::vector<std::string>& args)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--seconds")
            continue;
        const char* text = args[i + 1].c_str();
        char* end = nullptr;
        const double v = std::strtod(text, &end);
        if (end != text && *end == '\0' && std::isfinite(v) && v > 0.05)
            args[i + 1] = "0.05";
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    zvfuzz::Workspace::Instance().Init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args = zvfuzz::SplitLines(data, size);
    CapSeconds(args);
    const int status = zvfuzz::Workspace::Instance().Run("generate", args, RunGenerateCommand);
    if (status < -1 || status > 2)
        __builtin_trap();   // written (0), not written (1), refused (2) or skipped (-1), nothing else
    return 0;
}
