/*
 * Writes sound-card data frames to a WAV file through libsndfile, with a locked queue between the
 * capture side and a writer thread. Update, on the capture thread, copies whole sample frames into
 * Blocks and queues them. Writer takes them in order, opens the file at the first block's format,
 * writes the raw bytes and rewrites the header on a timer. Faults, such as a format change or a
 * full queue, travel as marker blocks behind the data, so every frame taken before them reaches
 * the file. Stop queues an end block and joins; Finish closes libsndfile and then the sink,
 * removes a file with no frames and reports why it stopped.
 */
#include "WaveRecorder.h"

#include "DataFrame.h"
#include "PcmSample.h"

#include <sndfile.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file written through its descriptor, without a buffer of our own: what
// libsndfile hands over is in the system's cache at once, so a killed program
// leaves everything written and the last header.
class CFileSink : public IWaveSink {
public:
    // The sink owns the descriptor; Close or the destructor releases it.
    explicit CFileSink(int fd) : m_fd(fd) {}
    ~CFileSink() override { Close(); }

    std::int64_t Write(const void* data, std::int64_t bytes) override
    {
        const char* p = static_cast<const char*>(data);
        std::int64_t done = 0;
        // A write may store fewer bytes than asked, so the loop goes on until all of them are
        // stored or an error occurs; a short total tells libsndfile the write failed.
        while (done < bytes) {
            const ssize_t n = ::write(m_fd, p + done, static_cast<std::size_t>(bytes - done));
            if (n < 0 && errno == EINTR)
                continue;
            // A result of zero counts as a failure, so the loop cannot spin forever.
            if (n <= 0) {
                m_error = n < 0 ? std::strerror(errno) : "nothing could be written";
                break;
            }
            done += n;
        }
        return done;
    }
    std::int64_t Seek(std::int64_t offset, int whence) override
    {
        // A failed seek is recorded, so a header rewrite that needed it is reported through
        // Error().
        const off_t r = ::lseek(m_fd, static_cast<off_t>(offset), whence);
        if (r < 0)
            m_error = std::strerror(errno);
        return r;
    }
    std::int64_t Tell() override { return ::lseek(m_fd, 0, SEEK_CUR); }
    std::int64_t Length() override
    {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : -1;
    }
    std::int64_t Read(void* data, std::int64_t bytes) override
    {
        const ssize_t n = ::read(m_fd, data, static_cast<std::size_t>(bytes));
        // Read errors come back as zero bytes and are not recorded.
        return n < 0 ? 0 : n;
    }
    bool Close() override
    {
        // A second Close, such as the destructor's after Finish, touches nothing and repeats the
        // earlier outcome.
        if (m_fd < 0)
            return m_error.empty();
        const int fd = m_fd;
        // The descriptor is cleared before closing, so it is never closed twice, even when close
        // fails.
        m_fd = -1;
        if (::close(fd) != 0 && m_error.empty())
            m_error = std::strerror(errno);
        return m_error.empty();
    }
    std::string Error() const override { return m_error; }

private:
    int m_fd;
    std::string m_error;
};

// user is the sink that OpenWave passes to sf_open_virtual; each Vio function forwards one
// libsndfile callback to it.
IWaveSink* SinkOf(void* user) { return static_cast<IWaveSink*>(user); }

sf_count_t VioLength(void* user) { return SinkOf(user)->Length(); }
sf_count_t VioSeek(sf_count_t offset, int whence, void* user) { return SinkOf(user)->Seek(offset, whence); }
sf_count_t VioRead(void* ptr, sf_count_t count, void* user) { return SinkOf(user)->Read(ptr, count); }
sf_count_t VioWrite(const void* ptr, sf_count_t count, void* user) { return SinkOf(user)->Write(ptr, count); }
sf_count_t VioTell(void* user) { return SinkOf(user)->Tell(); }

bool SameFormat(const stWaveFormat& a, const stWaveFormat& b)
{
    // Only channels, rate and width are compared; the tag and block align are not.
    return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
           a.wBitsPerSample == b.wBitsPerSample;
}

std::size_t FrameBytes(const stWaveFormat& wfx)
{
    // Bytes per sample frame: stereo 24-bit gives 2 * 3 = 6, and a width below 8 bits gives 0,
    // which Update rejects.
    return static_cast<std::size_t>(wfx.nChannels) * (wfx.wBitsPerSample / 8);
}

bool IsRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::unique_ptr<IWaveSink> OpenWaveFileSink(const std::string& path, std::string& error)
{
    // O_TRUNC empties an existing file; the 0666 mode is reduced by the process umask.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<CFileSink>(fd);
}

int WaveSubFormat(const stWaveFormat& wfx)
{
    // Only mono or stereo at a non-zero rate; 0 tells OpenWave the format cannot be written.
    if (wfx.nChannels < 1 || wfx.nChannels > 2 || wfx.nSamplesPerSec == 0)
        return 0;
    switch (wfx.wBitsPerSample) {
    case 8: return SF_FORMAT_PCM_U8;   // a WAV file's 8-bit samples are unsigned, as ours
    case 16: return SF_FORMAT_PCM_16;
    case 24: return SF_FORMAT_PCM_24;
    default: return 0;
    }
}

CWaveRecorder::CWaveRecorder() : m_factory(&OpenWaveFileSink) {}

CWaveRecorder::~CWaveRecorder()
{
    Stop();
}

double CWaveRecorder::SecondsWritten() const
{
    const std::uint32_t rate = m_rate.load();
    // For example, 88200 frames at 44100 Hz give 2.0 s; the rate stays 0 until the file is open.
    return rate ? static_cast<double>(m_framesWritten.load()) / rate : 0.0;
}

bool CWaveRecorder::Start(CAControl* pHub, const std::string& path, std::string& error)
{
    // This is checked before the factory runs, so a refused second start leaves the running file
    // alone.
    if (m_active) {
        error = "a recording is already running";
        return false;
    }
    std::unique_ptr<IWaveSink> sink = m_factory(path, error);
    if (!sink)
        return false;
    m_sink = std::move(sink);
    m_path = path;
    // Every field is reset because the recorder may be started again after Stop.
    m_sndfile = nullptr;
    m_wroteAny = false;
    m_haveFormat = false;
    m_framesWritten = 0;
    m_rate = 0;
    m_stopReason = ERecordStop::None;
    m_newFormat = stWaveFormat{};
    {
        std::lock_guard guard(m_queueLock);
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_active = true;
    m_accepting = true;
    // All state is set before the thread starts, since starting it publishes that state to the
    // writer, and before AttachTo, since frames can arrive as soon as the recorder is attached.
    m_writer = std::thread([this] { Writer(); });
    AttachTo(pHub);
    return true;
}

ERecordStop CWaveRecorder::Stop()
{
    // An idle Stop does nothing and reports None.
    if (!m_active)
        return ERecordStop::None;
    // After the detach no frame is being handed in, and none will be.
    AttachTo(nullptr);
    m_accepting = false;
    Block end;
    end.end = true;
    {
        std::lock_guard guard(m_queueLock);
        // The end block goes behind every queued frame, so the writer drains them all before
        // finishing.
        m_queue.push_back(std::move(end));
    }
    m_queueWake.notify_one();
    // If the writer has already finished on a fault, the join returns at once and the unread end
    // block is cleared below.
    m_writer.join();
    {
        std::lock_guard guard(m_queueLock);
        m_queue.clear();
        m_queuedBytes = 0;
    }
    m_active = false;
    // The writer set m_stopReason before returning; the join makes that value visible here.
    return m_stopReason;
}

void CWaveRecorder::Push(Block&& b)
{
    {
        std::lock_guard guard(m_queueLock);
        m_queuedBytes += b.bytes.size();
        m_queue.push_back(std::move(b));
    }
    m_queueWake.notify_one();
}

void CWaveRecorder::Update(void* pMessage)
{
    // After a fault or Stop, frames are dropped without being inspected.
    if (!m_accepting.load())
        return;
    const auto* header = static_cast<const stMsgHeader*>(pMessage);
    if (!header || header->byClass != ZV_MSG_DATAFRAME || header->byKind != ZV_SOURCE_SOUNDCARD)
        return;
    const auto* frame = static_cast<const stDataFrame*>(pMessage);
    const stWaveFormat& wfx = frame->wfx;
    const std::size_t frameBytes = FrameBytes(wfx);
    // Frames with no data or less than one whole sample frame are skipped.
    if (!frame->hdr.lpData || frameBytes == 0 || frame->hdr.dwBytesRecorded < frameBytes)
        return;
    // m_format and m_haveFormat are used only here, on the capture thread.
    if (!m_haveFormat) {
        m_format = wfx;
        m_haveFormat = true;
    } else if (!SameFormat(wfx, m_format)) {
        // The file ends with the last frame of its format.
        m_accepting = false;
        Block b;
        b.fault = ERecordStop::FormatChanged;
        b.wfx = wfx;
        Push(std::move(b));
        return;
    }
    // Whole sample frames only.
    const std::size_t bytes = frame->hdr.dwBytesRecorded / frameBytes * frameBytes;
    Block b;
    b.wfx = wfx;
    {
        std::lock_guard guard(m_queueLock);
        // The limit is checked before copying, so an overflowing frame is never copied.
        if (m_queuedBytes + bytes > m_queueLimit) {
            // The disk has fallen behind: stop rather than leave a gap.
            m_accepting = false;
            b.fault = ERecordStop::Overflow;
            // The marker is pushed here, under the lock already held, because Push would try to
            // take the same mutex again.
            m_queue.push_back(std::move(b));
            m_queueWake.notify_one();
            return;
        }
    }
    b.bytes.assign(frame->hdr.lpData, frame->hdr.lpData + bytes);
    Push(std::move(b));
}

bool CWaveRecorder::OpenWave(const stWaveFormat& wfx, std::string& error)
{
    const int sub = WaveSubFormat(wfx);
    if (!sub) {
        error = "the capture format (" + std::to_string(wfx.wBitsPerSample) + " bits, " +
                std::to_string(wfx.nChannels) + " channels) cannot be written to a WAV file";
        return false;
    }
    SF_INFO info{};
    info.samplerate = static_cast<int>(wfx.nSamplesPerSec);
    info.channels = wfx.nChannels;
    info.format = SF_FORMAT_WAV | sub;
    // The callbacks are the same for every recorder; each file differs only in the sink passed as
    // user data.
    static SF_VIRTUAL_IO vio{&VioLength, &VioSeek, &VioRead, &VioWrite, &VioTell};
    SNDFILE* f = sf_open_virtual(&vio, SFM_WRITE, &info, m_sink.get());
    if (!f) {
        // The sink's own error, such as the system's text, is preferred; sf_strerror(nullptr)
        // gives libsndfile's last open error.
        error = m_sink->Error().empty() ? sf_strerror(nullptr) : m_sink->Error();
        return false;
    }
    m_sndfile = f;
    // The rate is published only once the file is open, so SecondsWritten reads 0 until then.
    m_rate = wfx.nSamplesPerSec;
    return true;
}

void CWaveRecorder::Emit(const stRecordEvent& e) const
{
    if (m_events)
        m_events(e);
}

void CWaveRecorder::Writer()
{
    using Clock = std::chrono::steady_clock;
    // The interval is read once when the thread starts; changing it during a recording has no
    // effect.
    const auto interval = std::chrono::milliseconds(m_headerMs);
    auto nextHeader = Clock::now() + interval;
    bool dirty = false;
    // Success is judged by the sink's error, not by sf_command's result; the call also resets the
    // deadline and the dirty flag.
    auto rewriteHeader = [&]() -> bool {
        sf_command(static_cast<SNDFILE*>(m_sndfile), SFC_UPDATE_HEADER_NOW, nullptr, 0);
        dirty = false;
        nextHeader = Clock::now() + interval;
        if (!m_sink->Error().empty())
            return false;
        Emit({stRecordEvent::HeaderWritten, ERecordStop::None, m_framesWritten.load(), {}});
        return true;
    };
    for (;;) {
        Block b;
        {
            std::unique_lock guard(m_queueLock);
            // The wait ends when data arrives or the header deadline passes. On a timeout with an
            // empty queue, the header is rewritten only if frames were written since the last
            // rewrite.
            if (!m_queueWake.wait_until(guard, nextHeader, [this] { return !m_queue.empty(); })) {
                guard.unlock();
                if (dirty && !rewriteHeader()) {
                    Finish(ERecordStop::WriteFailed, m_sink->Error());
                    return;
                }
                // This pushes the deadline on when nothing was dirty; rewriteHeader already does
                // it otherwise.
                nextHeader = Clock::now() + interval;
                continue;
            }
            b = std::move(m_queue.front());
            m_queue.pop_front();
            m_queuedBytes -= b.bytes.size();
        }
        if (b.end) {
            Finish(ERecordStop::None, {});
            return;
        }
        if (b.fault == ERecordStop::FormatChanged) {
            // The new format is kept so Finish can report it in the Stopped event.
            m_newFormat = b.wfx;
            Finish(b.fault, "the capture format changed to " + std::to_string(b.wfx.nSamplesPerSec) +
                                " Hz, " + std::to_string(b.wfx.wBitsPerSample) + " bits, " +
                                std::to_string(b.wfx.nChannels) + " channels");
            return;
        }
        if (b.fault == ERecordStop::Overflow) {
            Finish(b.fault, "the disk did not keep up with the capture");
            return;
        }
        // The file opens at the first data block, so its format is that of the first frame; a
        // recording with no data never opens libsndfile.
        if (!m_sndfile) {
            std::string error;
            if (!OpenWave(b.wfx, error)) {
                Finish(ERecordStop::WriteFailed, error);
                return;
            }
            // The header of the empty file is on disk: a file that opens from the start.
            if (!rewriteHeader()) {
                Finish(ERecordStop::WriteFailed, m_sink->Error());
                return;
            }
        }
        const auto size = static_cast<sf_count_t>(b.bytes.size());
        // The sub-format was chosen to match the frames' byte layout, so the bytes are written
        // without conversion.
        const sf_count_t written = sf_write_raw(static_cast<SNDFILE*>(m_sndfile), b.bytes.data(), size);
        const std::size_t frameBytes = FrameBytes(b.wfx);
        if (written > 0) {
            // Only whole frames are counted: 998 of 1000 bytes at 4 bytes per frame count as 249.
            m_framesWritten += written / static_cast<sf_count_t>(frameBytes);
            m_wroteAny = true;
            dirty = true;
        }
        if (written != size) {
            const std::string cause = m_sink->Error();
            Finish(ERecordStop::WriteFailed,
                   cause.empty() ? sf_strerror(static_cast<SNDFILE*>(m_sndfile)) : cause);
            return;
        }
        // A steady stream never lets the wait time out, so the header is also rewritten here once
        // the deadline has passed.
        if (Clock::now() >= nextHeader && !rewriteHeader()) {
            Finish(ERecordStop::WriteFailed, m_sink->Error());
            return;
        }
    }
}

void CWaveRecorder::Finish(ERecordStop reason, const std::string& message)
{
    // This is set here too, for stops made by the writer itself; Update then drops frames until
    // Stop.
    m_accepting = false;
    std::string detail = message;
    if (m_sndfile) {
        // Writes the final header.
        sf_close(static_cast<SNDFILE*>(m_sndfile));
        m_sndfile = nullptr;
    }
    if (m_sink) {
        const bool closed = m_sink->Close();
        // A close failure turns a plain Stop into WriteFailed; a fault reason that is already set
        // keeps its own message.
        if (!closed && reason == ERecordStop::None) {
            reason = ERecordStop::WriteFailed;
            detail = m_sink->Error();
        }
        m_sink.reset();
    }
    // A recording without a single frame leaves no file; a device node is never removed.
    if (m_framesWritten.load() == 0 && IsRegularFile(m_path))
        std::remove(m_path.c_str());
    m_stopReason = reason;
    // Only a stop the recorder made by itself is reported; a plain Stop whose close succeeds sends
    // no event.
    if (reason != ERecordStop::None)
        Emit({stRecordEvent::Stopped, reason, m_framesWritten.load(), detail, m_newFormat});
}
