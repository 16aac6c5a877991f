// Capture devices that a test defines for itself through ALSA_CONFIG_PATH:
// - a file device: ALSA's file plugin reads a raw file as fast as it is read,
//   so the captured bytes equal the file from its first byte;
// - a paced device: the same plugin reading a FIFO that a pacer thread fills
//   with a counting signal at the sound's own pace;
// - no device: a default PCM on a card that does not exist.
// PortAudio reads the device list when it starts, and the wave-input layer
// starts it afresh whenever no device is open, so a test switches devices
// between opens. (ALSA re-reads its configuration when the path changes.)
#pragma once
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace captest {

// A packed record's field by value (a reference to it would be misaligned).
template <class T>
T Val(T v)
{
    return v;
}

// A fresh folder under /tmp, removed with its contents when the process ends.
inline std::string MakeTempDir()
{
    static std::vector<std::string> folders;
    static const bool bRegistered = [] {
        std::atexit([] {
            std::error_code ec;
            for (const std::string& f : folders)
                std::filesystem::remove_all(f, ec);
        });
        return true;
    }();
    (void)bRegistered;
    char tmpl[] = "/tmp/zvcapture-XXXXXX";
    const char* p = mkdtemp(tmpl);
    if (!p)
        return std::string("/tmp");
    folders.emplace_back(p);
    return folders.back();
}

inline void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

inline void UseAlsaConfig(const std::string& path)
{
    setenv("ALSA_CONFIG_PATH", path.c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
}

// The ALSA sample format of a width: 24 bits packed in three bytes, 32 bits in four.
inline const char* AlsaFormat(int nBits)
{
    return nBits == 8 ? "U8" : nBits == 16 ? "S16_LE" : nBits == 24 ? "S24_3LE" : "S32_LE";
}

// The text of a capture PCM that reads infile in exactly the given format.
inline std::string FilePcm(const std::string& infile, int nRate, int nBits, int nChannels)
{
    return "{\n  type plug\n  slave {\n"
           "    pcm { type file  slave.pcm { type null }  file \"/dev/null\"  infile \"" +
           infile + "\" }\n    format " + AlsaFormat(nBits) + "  rate " + std::to_string(nRate) +
           "  channels " + std::to_string(nChannels) + "\n  }\n}\n";
}

// Several capture PCMs at once, by name ("default" among them or not), each
// reading its own file.
struct stNamedPcm {
    std::string strName, strInfile;
    int nRate, nBits, nChannels;
};
inline std::string DefineNamedDevices(const std::string& dir, const std::vector<stNamedPcm>& pcms)
{
    std::string text;
    for (const stNamedPcm& p : pcms)
        text += "pcm." + std::string(p.strName == "default" ? "!" : "") + p.strName + " " +
                FilePcm(p.strInfile, p.nRate, p.nBits, p.nChannels);
    const std::string conf = dir + "/alsa-named.conf";
    WriteText(conf, text);
    UseAlsaConfig(conf);
    return conf;
}

// A default capture PCM that reads infile in exactly the given format.
inline std::string DefineFileDevice(const std::string& dir, const std::string& infile, int nRate,
                                    int nBits, int nChannels)
{
    const std::string conf = dir + "/alsa-" + std::to_string(nRate) + "-" +
                             std::to_string(nBits) + "-" + std::to_string(nChannels) + ".conf";
    WriteText(conf, "pcm.!default {\n  type plug\n  slave {\n"
                    "    pcm { type file  slave.pcm { type null }  file \"/dev/null\"  infile \"" +
                        infile + "\" }\n    format " + AlsaFormat(nBits) + "  rate " +
                        std::to_string(nRate) + "  channels " + std::to_string(nChannels) +
                        "\n  }\n}\n");
    UseAlsaConfig(conf);
    return conf;
}

inline std::string DefineNoDevice(const std::string& dir)
{
    // A configuration with no PCM at all trips an assertion inside PortAudio's
    // ALSA probe; a default PCM on a missing card gives the "no device" answer.
    const std::string conf = dir + "/alsa-none.conf";
    WriteText(conf, "pcm.!default { type hw card 29 }\n");
    UseAlsaConfig(conf);
    return conf;
}

// Deterministic noise: every byte differs from its neighbours' pattern.
inline std::vector<char> NoiseBytes(std::size_t n, std::uint32_t seed)
{
    std::vector<char> v(n);
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& c : v) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return v;
}

inline std::string WriteRaw(const std::string& path, const std::vector<char>& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The counting signal: sample frame n carries n in channel A and its
// complement in channel B, at the sample width.
inline void AppendCountingFrames(std::vector<char>& out, std::uint64_t nFirst, std::size_t nFrames,
                                 int nBits, int nChannels)
{
    for (std::size_t i = 0; i < nFrames; ++i) {
        const std::uint32_t n = static_cast<std::uint32_t>(nFirst + i);
        for (int c = 0; c < nChannels; ++c) {
            const std::uint32_t v = c == 0 ? n : ~n;
            out.push_back(static_cast<char>(v & 0xFF));
            if (nBits == 16)
                out.push_back(static_cast<char>((v >> 8) & 0xFF));
        }
    }
}

// Checks a byte stream of the counting signal: each frame follows the one before.
// Returns the index of the first frame that breaks the count, or -1.
inline long FirstCountBreak(const std::vector<char>& bytes, int nBits, int nChannels)
{
    const int nSample = nBits / 8;
    const int nAlign = nSample * nChannels;
    const std::uint32_t mask = nBits == 8 ? 0xFFu : 0xFFFFu;
    auto sample = [&](std::size_t frame, int c) {
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + frame * nAlign + c * nSample;
        return nSample == 1 ? std::uint32_t(p[0]) : std::uint32_t(p[0] | (p[1] << 8));
    };
    const std::size_t nFrames = bytes.size() / nAlign;
    for (std::size_t f = 0; f < nFrames; ++f) {
        if (nChannels == 2 && sample(f, 1) != (~sample(f, 0) & mask))
            return static_cast<long>(f);
        if (f > 0 && sample(f, 0) != ((sample(f - 1, 0) + 1) & mask))
            return static_cast<long>(f);
    }
    return -1;
}

// Checks a 16-bit byte stream of the counting signal for lost frames. ALSA's file
// plugin fills a read that a FIFO answers short with stale bytes of its own
// buffer, so older frames may reappear; a frame that jumps ahead of the count
// means frames were lost. Returns the index of the first such frame, or -1.
inline long FirstGap16(const std::vector<char>& bytes, int nChannels)
{
    const int nAlign = 2 * nChannels;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t nFrames = bytes.size() / nAlign;
    std::uint32_t next = 0;
    for (std::size_t f = 0; f < nFrames; ++f) {
        const std::uint32_t a = p[f * nAlign] | (p[f * nAlign + 1] << 8);
        if (nChannels == 2 && std::uint32_t(p[f * nAlign + 2] | (p[f * nAlign + 3] << 8)) != (~a & 0xFFFFu))
            return static_cast<long>(f);
        const std::uint32_t ahead = (a - next) & 0xFFFFu;
        if (f == 0 || ahead == 0)
            next = (a + 1) & 0xFFFFu;
        else if (ahead < 0x8000u)
            return static_cast<long>(f);   // ahead of the count: lost frames
        // else: a stale frame from before, skipped
    }
    return -1;
}

// Feeds a FIFO with the counting signal at its real pace, a tenth of a second at
// a time. The FIFO's reader comes and goes (PortAudio opens the device to probe
// it); the pacer waits for a reader without blocking and never loses its place.
class CFifoPacer {
public:
    CFifoPacer(std::string fifo, int nRate, int nBits, int nChannels)
        : m_fifo(std::move(fifo)), m_nRate(nRate), m_nBits(nBits), m_nChannels(nChannels)
    {
        std::signal(SIGPIPE, SIG_IGN);
        ::unlink(m_fifo.c_str());
        ::mkfifo(m_fifo.c_str(), 0600);
        m_thread = std::thread([this] { Run(); });
    }
    ~CFifoPacer()
    {
        m_bQuit = true;
        m_thread.join();
        ::unlink(m_fifo.c_str());
    }
    // Stops writing while keeping the FIFO open: its reader blocks.
    void Stall(bool bStall) { m_bStall = bStall; }
    std::uint64_t FramesWritten() const { return m_nWritten; }

private:
    void Run()
    {
        using clock = std::chrono::steady_clock;
        const int nAlign = m_nChannels * m_nBits / 8;
        int fd = -1;
        std::vector<char> pending;   // bytes of the signal not yet accepted by the FIFO
        auto next = clock::now();
        while (!m_bQuit) {
            if (fd < 0) {
                fd = ::open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd < 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                    continue;
                }
                // The file plugin fills a short read up with stale bytes, so the
                // pipe is kept a few periods ahead of the reader.
                if (pending.empty()) {
                    AppendCountingFrames(pending, m_nQueued, 3 * (m_nRate / 10), m_nBits, m_nChannels);
                    m_nQueued += 3 * (m_nRate / 10);
                }
                next = clock::now();
            }
            if (!m_bStall && clock::now() >= next) {
                // A tenth of a second per period; a backlog of at most four periods.
                if (pending.size() < static_cast<std::size_t>(4 * (m_nRate / 10) * nAlign)) {
                    AppendCountingFrames(pending, m_nQueued, m_nRate / 10, m_nBits, m_nChannels);
                    m_nQueued += m_nRate / 10;
                }
                next += std::chrono::milliseconds(100);
            }
            if (!m_bStall && !pending.empty()) {
                const ssize_t n = ::write(fd, pending.data(), pending.size());
                if (n > 0) {
                    pending.erase(pending.begin(), pending.begin() + n);
                    m_nWritten += static_cast<std::uint64_t>(n) / nAlign;
                } else if (n < 0 && errno == EPIPE) {
                    ::close(fd);
                    fd = -1;
                    continue;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (fd >= 0)
            ::close(fd);
    }

    std::string m_fifo;
    int m_nRate, m_nBits, m_nChannels;
    std::atomic<bool> m_bQuit{false};
    std::atomic<bool> m_bStall{false};
    std::atomic<std::uint64_t> m_nWritten{0};
    std::uint64_t m_nQueued = 0;
    std::thread m_thread;
};

} // namespace captest
