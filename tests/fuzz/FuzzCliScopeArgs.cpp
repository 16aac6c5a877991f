// Fuzz target: the argument parsing of `corvanta-cli scope`, and the frame it
// then reads, triggers and draws. The input is the argument list after the
// command's name, one argument per line (see CliArgs.h); the working folder
// holds the WAV files of the cli_wav seed corpus under their own names, and a
// text file named text.wav, for the input file argument to name.
//
// One cap: a --size value above 1280 wide or 1280 high is passed as its
// capped size (each side at most 1280), since a picture up to 8192x8192 takes
// seconds to draw and encode per input and the drawing is not what is fuzzed.
#include "CliArgs.h"
#include "ScopeCommand.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#ifndef ZV_FUZZ_WAV_SEEDS
#error "ZV_FUZZ_WAV_SEEDS names the folder of the WAV seeds"
#endif

namespace {

void CapSize(std::vector<std::string>& args)
{
    for (size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] != "--size")
            continue;
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(args[i + 1].c_str(), "%dx%d%c", &w, &h, &tail) == 2 && (w > 1280 || h > 1280))
            args[i + 1] = std::to_string(std::min(w, 1280)) + "x" + std::to_string(std::min(h, 1280));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto& w = zvfuzz::Workspace::Instance();
    w.Init(argc, argv);
    int wavs = 0;
    for (const auto& e : zvfuzz::fs::directory_iterator(ZV_FUZZ_WAV_SEEDS)) {
        std::ifstream in(e.path(), std::ios::binary);
        w.Keep(e.path().filename().string(),
               std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ++wavs;
    }
    if (wavs == 0)
        std::abort();
    w.Keep("text.wav", "channel=0 start=0 count=740\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<std::string> args = zvfuzz::SplitLines(data, size);
    CapSize(args);
    const int status = zvfuzz::Workspace::Instance().Run("scope", args, RunScopeCommand);
    if (status < -1 || status > 2)
        __builtin_trap();   // drawn (0), nothing drawn (1), refused (2) or skipped (-1), nothing else
    return 0;
}
