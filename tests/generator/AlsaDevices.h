// Output devices a test defines for itself through ALSA_CONFIG_PATH (ALSA reads
// the configuration again when the path changes, and playback starts PortAudio
// afresh for every start, so a test may switch devices between starts).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gentest {

// A folder under /tmp, removed with its contents when the object goes.
class CTempDir {
public:
    CTempDir()
    {
        char tmpl[] = "/tmp/zvgenerator-XXXXXX";
        if (const char* p = mkdtemp(tmpl))
            m_path = p;
    }
    ~CTempDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path = "/tmp";
};

inline void UseAlsaConfig(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
}

// The default output writes every played byte to outFile, in the given format.
inline void DefineOutputFile(const CTempDir& dir, const std::string& outFile, int rate, int bits, int channels)
{
    UseAlsaConfig(dir.File("alsa-out.conf"),
                  "pcm.!default {\n  type plug\n  slave {\n"
                  "    pcm { type file slave.pcm { type null } file \"" + outFile + "\" format \"raw\" }\n"
                  "    format " + std::string(bits == 8 ? "U8" : bits == 16 ? "S16_LE" : "S24_3LE") + " rate " + std::to_string(rate) +
                  " channels " + std::to_string(channels) + "\n  }\n}\n");
}

// A default device on a card that does not exist.
inline void DefineNoDevice(const CTempDir& dir)
{
    UseAlsaConfig(dir.File("alsa-none.conf"), "pcm.!default { type hw card 29 }\n");
}

inline std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace gentest
