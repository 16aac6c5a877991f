// Recording the captured data frames to a WAV file.
//
// The recorder observes the hub: on the capture thread it copies every sound-card
// frame into a bounded queue and returns; a writer thread of its own writes the
// samples, in order, to a WAV file at the frames' format (8-bit unsigned,
// 16-bit or 24-bit signed, mono or stereo, their rate) with libsndfile. The
// capture thread never waits for the disk.
//
// The header is rewritten at least every 0.125 s while data comes in, so a killed
// program leaves a readable file whose header tells all but the last 0.25 s at
// most of what was handed to the recorder. The recording stops by
// itself, with a reason, when the disk refuses a write, when the queue
// overflows (the disk cannot keep up) or when the capture format changes; the
// file then holds every frame before the fault. Capture is never touched.
//
// Widget-free; Start, Stop and the destructor belong to one thread (the
// user-interface thread in the workbench). Events are reported on the writer
// thread: a receiver hands them on to its own thread.
#pragma once
#include "Observer.h"
#include "ZvTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Where the file's bytes go: a file on disk, or a test's own sink. Calls come
// from the writer thread only. The semantics follow libsndfile's virtual I/O.
class IWaveSink {
public:
    virtual ~IWaveSink() = default;
    // Bytes written; fewer than asked is a write error, described by Error().
    virtual std::int64_t Write(const void* data, std::int64_t bytes) = 0;
    // whence is SEEK_SET, SEEK_CUR or SEEK_END; the new offset, or -1.
    virtual std::int64_t Seek(std::int64_t offset, int whence) = 0;
    virtual std::int64_t Tell() = 0;
    virtual std::int64_t Length() = 0;
    virtual std::int64_t Read(void* data, std::int64_t bytes) = 0;
    // Closes; false with Error() when the last data could not be stored.
    virtual bool Close() = 0;
    // The last failure in words.
    virtual std::string Error() const = 0;
};

// A file opened for writing (created, or emptied when it exists). Null with
// error set when it cannot be opened.
std::unique_ptr<IWaveSink> OpenWaveFileSink(const std::string& path, std::string& error);

enum class ERecordStop : std::uint8_t {
    None,           // still recording, or stopped by Stop()
    WriteFailed,    // the disk refused a write (full, removed, read-only)
    Overflow,       // frames came faster than the disk took them
    FormatChanged,  // the capture format changed; the file ends before the change
};

struct stRecordEvent {
    enum EKind : std::uint8_t {
        HeaderWritten,  // the header now tells frames samples
        Stopped,        // the recording ended by itself: reason and message tell why
    } kind = HeaderWritten;
    ERecordStop reason = ERecordStop::None;
    std::int64_t frames = 0;   // sample frames in the file
    std::string message;       // English detail of a stop (its cause)
    stWaveFormat format{};     // FormatChanged: the new format
};

class CWaveRecorder : public CAObserver {
public:
    using EventFn = std::function<void(const stRecordEvent&)>;
    using SinkFactory = std::function<std::unique_ptr<IWaveSink>(const std::string& path,
                                                                std::string& error)>;

    // The default queue holds this many bytes of frames waiting for the disk.
    static constexpr std::size_t kDefaultQueueBytes = 16u << 20;

    CWaveRecorder();
    // Stops a recording in progress and finishes its file.
    ~CWaveRecorder() override;

    // How often the header is rewritten while data comes in, by default.
    static constexpr int kDefaultHeaderMs = 125;

    // Test hooks: where files are opened, how much may wait, how often the
    // header is rewritten (at most the default).
    void SetSinkFactory(SinkFactory factory) { m_factory = std::move(factory); }
    void SetQueueLimit(std::size_t bytes) { m_queueLimit = bytes; }
    void SetHeaderInterval(int milliseconds) { m_headerMs = milliseconds; }
    // Called on the writer thread; set before Start.
    void SetEventHandler(EventFn fn) { m_events = std::move(fn); }

    // Opens the file and attaches to the hub. The WAV format is that of the
    // first frame. False with error set (nothing attached, no file left) when
    // the file cannot be created or a recording is already running.
    bool Start(CAControl* pHub, const std::string& path, std::string& error);
    // Detaches, writes what is queued, finishes the header and closes. A
    // recording that received no frame leaves no file. Returns the reason the
    // recording had stopped by itself, or None. Safe to call when idle.
    ERecordStop Stop();

    // Whether Start succeeded and Stop has not run yet (also true after a stop
    // by itself, until Stop).
    bool IsActive() const { return m_active; }
    // Whether frames are still being taken.
    bool IsRecording() const { return m_accepting.load(); }
    // Sample frames written to the file so far, and their rate (0 before the first frame).
    std::int64_t FramesWritten() const { return m_framesWritten.load(); }
    std::uint32_t SampleRate() const { return m_rate.load(); }
    double SecondsWritten() const;
    const std::string& Path() const { return m_path; }

    void Update(void* pMessage) override;

private:
    struct Block {
        std::vector<char> bytes;
        stWaveFormat wfx{};
        bool end = false;             // Stop: finish the file
        ERecordStop fault = ERecordStop::None;   // stop by itself, for this reason
    };
    void Writer();
    bool OpenWave(const stWaveFormat& wfx, std::string& error);
    void Finish(ERecordStop reason, const std::string& message);
    void Emit(const stRecordEvent& e) const;
    void Push(Block&& b);

    SinkFactory m_factory;
    EventFn m_events;
    std::size_t m_queueLimit = kDefaultQueueBytes;
    int m_headerMs = kDefaultHeaderMs;
    std::string m_path;
    bool m_active = false;

    // Capture thread side.
    std::atomic<bool> m_accepting{false};
    stWaveFormat m_format{};      // the file's format, set by the first frame
    bool m_haveFormat = false;

    // The queue.
    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<Block> m_queue;
    std::size_t m_queuedBytes = 0;

    // Writer thread side.
    std::thread m_writer;
    std::unique_ptr<IWaveSink> m_sink;
    void* m_sndfile = nullptr;    // SNDFILE*
    bool m_wroteAny = false;
    std::atomic<std::int64_t> m_framesWritten{0};
    std::atomic<std::uint32_t> m_rate{0};
    ERecordStop m_stopReason = ERecordStop::None;   // read by Stop after the join
    stWaveFormat m_newFormat{};
};

// The frames' format as a WAV sub-format (SF_FORMAT_*), 0 when it cannot be written.
int WaveSubFormat(const stWaveFormat& wfx);
