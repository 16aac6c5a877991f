// Shared by the fuzz targets of the `corvanta-cli` argument parsing.
//
// Input convention: the input is a list of arguments, one per line ('\n'
// ends an argument; a final line without '\n' is an argument too, an empty last
// line after the final '\n' is not). An argument ends at a NUL byte, as the
// command would see it in argv; everything else, '\r' included, stays in the
// argument. The harness puts the command's name in front as argv[0].
//
// Files: every command runs with a temporary folder, made once per process, as
// its working folder, and an input with a '/' in any argument is skipped, so
// every file a command opens or writes is a name inside that folder. After each
// input, whatever the command left there is removed and the files the folder
// starts with are written again (a command may overwrite them). The folder
// goes when the process ends.
//
// ZV_FUZZ_VERBOSE=1 in the environment keeps the commands' messages and adds
// each input's exit status, to see what a seed reaches.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern "C" __attribute__((weak)) void __sanitizer_set_report_fd(void* fd);

namespace zvfuzz {

namespace fs = std::filesystem;

// Splits the input into arguments as described above.
inline std::vector<std::string> SplitLines(const uint8_t* data, size_t size)
{
    std::vector<std::string> args;
    const char* p = reinterpret_cast<const char*>(data);
    size_t start = 0;
    for (size_t i = 0; i < size; ++i) {
        if (p[i] == '\n') {
            args.emplace_back(p + start, i - start);
            start = i + 1;
        }
    }
    if (start < size)
        args.emplace_back(p + start, size - start);
    // What the command reads, so that the caps see the same text.
    for (std::string& a : args)
        a.resize(std::strlen(a.c_str()));
    return args;
}

class Workspace {
public:
    // Makes the folder and turns the relative paths among libFuzzer's (or the
    // replay's) arguments into absolute ones, since the commands run with
    // another working folder: corpus folders, and where findings are written.
    void Init(int* argc, char*** argv)
    {
        char tmpl[] = "/tmp/zv-fuzz-cli-XXXXXX";
        if (!mkdtemp(tmpl)) {
            std::perror("mkdtemp");
            std::abort();
        }
        m_dir = tmpl;
        const std::string dir = m_dir.string();
        std::atexit([] { std::error_code ec; fs::remove_all(Instance().m_dir, ec); });
        m_home = open(".", O_RDONLY | O_DIRECTORY);
        const std::string cwd = fs::current_path().string() + "/";
        static const char* const pathFlags[] = {"-artifact_prefix=", "-exact_artifact_path=", "-dict=",
                                                "-features_dir=", "-merge_control_file=",
                                                "-mutation_graph_file=", "-data_flow_trace="};
        for (int i = 1; argc && argv && i < *argc; ++i) {
            const std::string a = (*argv)[i];
            std::string fixed;
            if (!a.empty() && a[0] != '-' && a[0] != '/') {
                fixed = cwd + a;
            } else {
                for (const char* flag : pathFlags) {
                    const size_t n = std::strlen(flag);
                    if (a.compare(0, n, flag) == 0 && a.size() > n && a[n] != '/')
                        fixed = a.substr(0, n) + cwd + a.substr(n);
                }
            }
            if (!fixed.empty())
                (*argv)[i] = strdup(fixed.c_str());
        }
        // The commands' own messages go nowhere while they run (millions of
        // usage lines otherwise); sanitizer reports keep the real stderr.
        m_verbose = std::getenv("ZV_FUZZ_VERBOSE") != nullptr;
        m_null = open("/dev/null", O_WRONLY);
        m_stderr = dup(STDERR_FILENO);
        if (__sanitizer_set_report_fd)
            __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(m_stderr)));
        if (m_null >= 0)
            dup2(m_null, STDOUT_FILENO);
    }

    // A file the folder starts with, and is given back after every input.
    void Keep(const std::string& name, std::string bytes)
    {
        m_keep[name] = std::move(bytes);
        Restore();
    }

    // Runs `command` with the arguments, inside the folder, or returns -1 for
    // an input that names a path outside it.
    template <typename Command>
    int Run(const char* name, std::vector<std::string>& args, Command&& command)
    {
        for (const std::string& a : args)
            if (a.find('/') != std::string::npos)
                return -1;
        std::vector<char*> argv;
        std::string argv0 = name;
        argv.push_back(argv0.data());
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (chdir(m_dir.c_str()) != 0)
            std::abort();
        if (m_null >= 0 && !m_verbose)
            dup2(m_null, STDERR_FILENO);
        const int status = command(static_cast<int>(argv.size() - 1), argv.data());
        if (m_stderr >= 0 && !m_verbose)
            dup2(m_stderr, STDERR_FILENO);
        if (m_verbose)
            std::fprintf(stderr, "exit status %d\n", status);
        if (fchdir(m_home) != 0)
            std::abort();
        Restore();
        return status;
    }

    static Workspace& Instance()
    {
        static Workspace w;
        return w;
    }

private:
    void Restore()
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(m_dir, ec)) {
            if (!m_keep.count(e.path().filename().string()))
                fs::remove_all(e.path(), ec);
        }
        for (const auto& [name, bytes] : m_keep) {
            const fs::path p = m_dir / name;
            fs::remove_all(p, ec);   // also when a command made it a folder or a link
            std::FILE* f = std::fopen(p.c_str(), "wb");
            if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0)
                std::abort();
        }
    }

    fs::path m_dir;
    int m_home = -1;
    bool m_verbose = false;
    int m_null = -1;
    int m_stderr = -1;
    std::map<std::string, std::string> m_keep;
};

} // namespace zvfuzz
