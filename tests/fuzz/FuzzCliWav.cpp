// Fuzz target: the WAV reading of `corvanta-cli spectrum` (header, chunk sizes,
// formats and the samples), then the analysis of what it read, as the command
// runs it. The input is the file. The analysis type follows the input's length,
// so the two-channel analyses run too.
//
// The argument parsing of `corvanta-cli scope` and `generate` gets targets of
// its own beside this one as those commands land (see CMakeLists.txt here).
#include "SpectrumCommand.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
int g_fd = -1;
std::string g_path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_fd = memfd_create("zvfuzz.wav", 0);
    g_path = "/proc/self/fd/" + std::to_string(g_fd);
    // The readout lines are of no interest here.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, STDOUT_FILENO);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (g_fd < 0 || ftruncate(g_fd, 0) != 0 ||
        pwrite(g_fd, data, size, 0) != static_cast<ssize_t>(size))
        return 0;
    static const char* const types[] = {"AMS", "PHS", "ACF", "CCF", "CHF", "GAP", "IPR"};
    std::string args[] = {"spectrum", "--type", types[size % 7], "--point", "128", g_path};
    char* argv[6];
    for (int i = 0; i < 6; ++i)
        argv[i] = args[i].data();
    const int status = RunSpectrumCommand(6, argv);
    if (status < 0 || status > 2)
        __builtin_trap();   // drawn (0), nothing drawn (1) or refused (2), nothing else
    return 0;
}
