/*
 * Lists audio devices and records from an input device into a WAV file. A capture engine and a
 * CFrameSink observer attach to one hub. Start and stop parameter messages go through Notify, and
 * the sink copies sound-card data frames into a queue that the main thread drains into the file.
 * The file is opened before capture starts. It is committed only when enough frames arrived and
 * every write succeeded.
 */
#include "RecordCommand.h"

#include "AudioDevices.h"
#include "CliOutput.h"
#include "CaptureParams.h"
#include "DataCapture.h"
#include "Observer.h"
#include "WaveIn.h"

#include <sndfile.h>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Keeps the samples of the first frames it sees; the main thread writes them.
class CFrameSink : public CAObserver {
public:
    // nWanted is how many frames to keep. Every frame after that is only counted as late.
    explicit CFrameSink(std::size_t nWanted) : m_nWanted(nWanted) {}

    // The shared fields are touched under m_mutex, since Take reads them from the main thread.
    // Messages of other classes or from other sources are ignored.
    void Update(void* pMessage) override
    {
        const auto* pHeader = static_cast<const stMsgHeader*>(pMessage);
        // The header is checked before the message is treated as a data frame.
        if (pHeader->byClass != ZV_MSG_DATAFRAME || pHeader->byKind != ZV_SOURCE_SOUNDCARD)
            return;
        const auto* f = static_cast<const stDataFrame*>(pMessage);
        std::lock_guard lock(m_mutex);
        if (m_nReceived >= m_nWanted) {
            ++m_nLate;
            return;
        }
        ++m_nReceived;
        // Counts frames by their byte size for the summary printed after recording.
        ++m_sizes[f->hdr.dwBytesRecorded];
        m_queue.emplace_back(f->hdr.lpData, f->hdr.lpData + f->hdr.dwBytesRecorded);
        // Wakes Take both for a new frame and, on the last wanted frame, for Done.
        m_cv.notify_all();
    }

    // Waits until a frame is queued, all wanted frames have come, or the deadline.
    bool Take(std::vector<char>& out, std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(m_mutex);
        // Returns once a frame is queued, once all wanted frames have arrived, or at the deadline.
        m_cv.wait_until(lock, deadline, [&] { return !m_queue.empty() || Done(); });
        // False means there is nothing to write: either every wanted frame was already taken or
        // time ran out.
        if (m_queue.empty())
            return false;
        out = std::move(m_queue.front());
        m_queue.pop_front();
        return true;
    }
    // Takes no lock, because Take calls it inside its wait predicate with m_mutex already held.
    bool Done() const { return m_nReceived >= m_nWanted; }
    std::size_t Received()
    {
        std::lock_guard lock(m_mutex);
        return m_nReceived;
    }
    std::size_t Late()
    {
        std::lock_guard lock(m_mutex);
        return m_nLate;
    }
    std::map<std::uint32_t, std::size_t> Sizes()
    {
        std::lock_guard lock(m_mutex);
        return m_sizes;
    }

private:
    const std::size_t m_nWanted;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<char>> m_queue;
    std::size_t m_nReceived = 0;
    std::size_t m_nLate = 0;
    // Maps a frame size in bytes to the number of frames of that size.
    std::map<std::uint32_t, std::size_t> m_sizes;
};

bool ParseInt(const char* text, long nMin, long nMax, long& value)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    // Rejects range errors, empty or trailing text, and values outside nMin to nMax. For example,
    // "16k" fails, and "0" fails when nMin is 1.
    if (errno || end == text || *end || v < nMin || v > nMax)
        return false;
    value = v;
    return true;
}

int Usage(const char* why)
{
    std::fprintf(stderr, "corvanta-cli record: %s\nusage: corvanta-cli %s\n", why, ZV_RECORD_USAGE);
    return 2;
}

} // namespace

namespace {
void PrintDevices(const char* pszTitle, const std::vector<stAudioDevice>& list, const char* pszWhat)
{
    std::printf("%s:\n", pszTitle);
    for (const stAudioDevice& d : list)
        std::printf("%c %d  %s  (%s, %d %s channels, %.0f Hz%s)\n", d.bDefault ? '*' : ' ',
                    d.nIndex, d.strName.c_str(), d.strHostApi.c_str(), d.nMaxChannels, pszWhat,
                    d.dDefaultRate, d.bMonitor ? ", monitor of an output" : "");
}
} // namespace

int RunDevicesCommand(int argc, char**)
{
    // Takes no arguments beyond its own name.
    if (argc != 1) {
        std::fprintf(stderr, "usage: corvanta-cli %s\n", ZV_DEVICES_USAGE);
        return 2;
    }
    const auto inputs = AudioInputDevices();
    const auto outputs = AudioOutputDevices();
    if (!inputs.empty())
        PrintDevices("inputs", inputs, "input");
    if (!outputs.empty())
        PrintDevices("outputs", outputs, "output");
    // Output devices alone are not enough: with no input device, the command exits with status 1
    // after listing what exists.
    if (inputs.empty()) {
        std::fprintf(stderr, "corvanta-cli devices: no input device\n");
        return 1;
    }
    return 0;
}

int RunRecordCommand(int argc, char** argv)
{
    // -1 marks each required option as not given.
    long nRate = -1, nBits = -1, nChannels = -1;
    double dSeconds = -1.0;
    const char* pszOut = nullptr;
    const char* pszDevice = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool bHasValue = i + 1 < argc;
        if (arg == "--rate" && bHasValue) {
            if (!ParseInt(argv[++i], 1, 0x7FFFFFFF, nRate))
                return Usage("--rate takes a positive whole number of samples per second");
        } else if (arg == "--bits" && bHasValue) {
            // The range check alone lets 9 to 23 through, so the second test keeps only the three
            // depths.
            if (!ParseInt(argv[++i], 8, 24, nBits) || (nBits != 8 && nBits != 16 && nBits != 24))
                return Usage("--bits takes 8, 16 or 24");
        } else if (arg == "--device" && bHasValue) {
            pszDevice = argv[++i];
        } else if (arg == "--channels" && bHasValue) {
            if (!ParseInt(argv[++i], 1, 2, nChannels))
                return Usage("--channels takes 1 or 2");
        } else if (arg == "--seconds" && bHasValue) {
            char* end = nullptr;
            // Zero, negatives, nan, an overflow to infinity, and anything over a day fail the
            // range test.
            dSeconds = std::strtod(argv[++i], &end);
            if (end == argv[i] || *end || !(dSeconds > 0.0) || dSeconds > 86400.0)
                return Usage("--seconds takes a duration above 0");
        } else if (arg.size() > 1 && arg[0] == '-') {
            return Usage(("unknown or incomplete option " + arg).c_str());
        } else if (!pszOut) {
            pszOut = argv[i];
        } else {
            return Usage("one output file only");
        }
    }
    if (nRate < 0 || nBits < 0 || nChannels < 0 || dSeconds < 0 || !pszOut)
        return Usage("--rate, --bits, --channels, --seconds and OUT.wav are all needed");

    // The device by name or by its number in `devices`; the capturer opens it by name.
    std::string strDevice;
    if (pszDevice) {
        const auto inputs = AudioInputDevices();
        const stAudioDevice* d = FindAudioDevice(inputs, pszDevice);
        if (!d) {
            std::fprintf(stderr, "corvanta-cli record: no input device is called or numbered \"%s\" "
                                 "(see corvanta-cli devices)\n", pszDevice);
            return 1;
        }
        strDevice = d->strName;
    }

    // A frame is a tenth of a second; enough of them to cover the duration.
    const std::size_t nFrames = static_cast<std::size_t>(std::ceil(dSeconds * 10.0 - 1e-9));
    // Bytes per sample frame, for example 6 for two channels of 24 bits. Data is written in
    // multiples of this.
    const std::size_t nAlign = static_cast<std::size_t>(nChannels * nBits / 8);

    SF_INFO info{};
    info.samplerate = static_cast<int>(nRate);
    info.channels = static_cast<int>(nChannels);
    // The frames' 24-bit samples are packed three bytes each, as a 24-bit WAV keeps them.
    info.format = SF_FORMAT_WAV | (nBits == 8    ? SF_FORMAT_PCM_U8
                                   : nBits == 16 ? SF_FORMAT_PCM_16
                                                 : SF_FORMAT_PCM_24);
    // Written under a temporary name and put in place only when complete.
    CWavOutput file(pszOut);
    // Opened before capture starts, so a path that cannot be written fails before the device is
    // touched.
    if (!file.Open(info)) {
        std::fprintf(stderr, "corvanta-cli record: %s\n", file.Error().c_str());
        return 1;
    }

    CDataControl hub;
    CFrameSink sink(nFrames);
    CDataCapture capture;
    // Both attach to the same hub, so the start and stop messages sent through it reach the
    // capturer.
    capture.AttachTo(&hub);
    sink.AttachTo(&hub);

    stCapturePara para;
    para.dwSamplesPerSec = static_cast<std::uint32_t>(nRate);
    para.wBitsPerSample = static_cast<std::uint16_t>(nBits);
    para.wChannels = static_cast<std::uint16_t>(nChannels);
    para.strDevice = QString::fromStdString(strDevice);
    para.wCommand = CapCmd::StartPressed;
    // Notify passes the start command to the hub's observers. The capturer's result of opening the
    // device is read back right after.
    hub.Notify(&para);

    const MMRESULT opened = capture.LastStartResult();
    if (opened != ZV_MMSYSERR_NOERROR) {
        // A stop is sent before reporting, just as after a normal recording.
        para.wCommand = CapCmd::StopPressed;
        hub.Notify(&para);
        if (opened == ZV_MMSYSERR_BADDEVICEID && !strDevice.empty())
            std::fprintf(stderr, "corvanta-cli record: the input device \"%s\" is gone\n", strDevice.c_str());
        else if (opened == ZV_MMSYSERR_BADDEVICEID)
            std::fprintf(stderr, "corvanta-cli record: no input device\n");
        else if (opened == ZV_WAVERR_BADFORMAT)
            std::fprintf(stderr, "corvanta-cli record: the input device refuses %ld Hz, %ld bits, %ld channel(s)\n",
                         nRate, nBits, nChannels);
        else
            std::fprintf(stderr, "corvanta-cli record: cannot open the input device (error %u)\n", opened);
        return 1;
    }

    // The frames run together into one stream; only whole sample frames are
    // written, the rest waits for the next frame.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(dSeconds * 1000.0) + 5000);
    // The deadline is the recording's length plus five seconds, so --seconds 3 allows 8 s. carry
    // keeps the bytes of a sample frame split across two device frames.
    std::vector<char> carry, frame;
    bool bWriteOk = true;
    auto writeFrame = [&](const std::vector<char>& bytes) {
        carry.insert(carry.end(), bytes.begin(), bytes.end());
        // Rounds down to whole sample frames: 1000 bytes with nAlign 6 writes 996 and carries 4.
        const std::size_t nWhole = carry.size() / nAlign * nAlign;
        // Bytes are dropped from carry even after a failed write. bWriteOk keeps the failure until
        // the end.
        if (nWhole && !file.WriteRaw(carry.data(), static_cast<sf_count_t>(nWhole)))
            bWriteOk = false;
        carry.erase(carry.begin(), carry.begin() + static_cast<std::ptrdiff_t>(nWhole));
    };
    // Stops once every wanted frame has been taken or the deadline passes.
    while (sink.Take(frame, deadline))
        writeFrame(frame);

    para.wCommand = CapCmd::StopPressed;
    hub.Notify(&para);
    // Detached after the stop. The loop below drains what is still queued, using the current time
    // as its deadline so it never waits.
    sink.AttachTo(nullptr);
    while (sink.Take(frame, std::chrono::steady_clock::now()))
        writeFrame(frame);

    const std::size_t nReceived = sink.Received();
    std::printf("received %zu frame(s):", nReceived);
    for (const auto& [size, count] : sink.Sizes())
        std::printf(" %zu x %u bytes", count, size);
    std::printf("\n");
    if (sink.Late())
        std::printf("%zu later frame(s) before the stop were not written\n", sink.Late());
    // Returning before Commit leaves the target untouched when the device delivered too few
    // frames.
    if (nReceived < nFrames) {
        std::fprintf(stderr, "corvanta-cli record: the input device stopped delivering after %zu of %zu frames\n",
                     nReceived, nFrames);
        return 1;
    }
    // A write failure is reported with the reason the file recorded, and Commit is then skipped.
    if (!bWriteOk || !file.Commit()) {
        std::fprintf(stderr, "corvanta-cli record: %s\n", file.Error().c_str());
        return 1;
    }
    return 0;
}
