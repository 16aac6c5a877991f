// A test fixture that runs the built corvanta-cli (ZV_CLI_PATH) with its
// standard output and error caught in a temporary folder of the test's own.
#pragma once
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct CliResult {
    int status;        // exit status, -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

class CCliFixture : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/zv-cli-test-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string Path(const std::string& name) const { return (dir / name).string(); }

    static std::string Read(const std::string& path)
    {
        std::ifstream f(path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    // args is shell text: quote paths that may hold blanks.
    CliResult Run(const std::string& args) const
    {
        const std::string cmd = std::string("'") + ZV_CLI_PATH + "' " + args + " >'" + Path("out.txt") +
                                "' 2>'" + Path("err.txt") + "'";
        const int raw = std::system(cmd.c_str());
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Read(Path("out.txt")), Read(Path("err.txt"))};
    }

    // Writes interleaved samples as a WAV file of the given subtype in the folder;
    // returns its path.
    std::string WriteWav(const std::string& name, const std::vector<short>& interleaved, int channels,
                         int rate, int subtype = SF_FORMAT_PCM_16) const
    {
        const std::string path = Path(name);
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | subtype;
        SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
        EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
        if (f) {
            sf_writef_short(f, interleaved.data(), static_cast<sf_count_t>(interleaved.size() / channels));
            sf_close(f);
        }
        return path;
    }

    std::filesystem::path dir;
};
