/*
 * Gathers incoming data frames into a list of shared chunks under m_lock and hands the newest
 * block of them over as one contiguous frame. Add copies each frame's whole sample frames into a
 * chunk, restarting the list when the format changes, and trims old chunks the rest no longer
 * need. AssembleInto snapshots the chunk pointers into m_copying under the lock and copies the
 * bytes outside it, so Add can keep running meanwhile. Up to kMaxSpare retired chunks are kept and
 * refilled once no assembly holds them. Add expects a frame Usable accepted: it divides by
 * FrameBytes and copies from lpData unchecked.
 */
#include "SAAccumulator.h"

#include "PcmSample.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Spare chunk buffers kept for reuse (a frame's worth each).
constexpr std::size_t kMaxSpare = 4;

// The generator's type and frequency only distinguish formats when both sides are generator
// frames; for other sources they are ignored.
bool SameFormat(const stIntakeFormat& a, const stDataFrame& r)
{
    if (a.bySource != r.bySource || std::memcmp(&a.wfx, &r.wfx, sizeof(stWaveFormat)) != 0)
        return false;
    if (a.bySource == ZV_SOURCE_GENERATOR && r.bySource == ZV_SOURCE_GENERATOR) {
        for (int c = 0; c < 2; ++c)
            if (a.wGenType[c] != r.wGenType[c] || a.dwGenFreq[c] != r.dwGenFreq[c])
                return false;
    }
    return true;
}
} // namespace

bool CSAAccumulator::Usable(const stDataFrame& r)
{
    if (r.byClass != ZV_MSG_DATAFRAME)
        return false;
    const stWaveFormat& f = r.wfx;
    if (f.nChannels < 1 || f.nChannels > 2 || !ZvSampleBitsValid(f.wBitsPerSample)
        || f.nSamplesPerSec == 0)
        return false;
    if (r.hdr.dwBytesRecorded == 0)
        return true;   // no data: hands the current block over
    // A frame shorter than one sample frame is refused, so Add always has at least one whole frame
    // to copy.
    return r.hdr.lpData && r.hdr.dwBytesRecorded >= FrameBytes(f);
}

std::size_t CSAAccumulator::FrameBytes(const stWaveFormat& wfx)
{
    // Whole bytes per sample times channels: stereo at 16 bits gives 2 * 2 = 4, at 24 bits 2 * 3 =
    // 6.
    return static_cast<std::size_t>(wfx.nChannels) * (wfx.wBitsPerSample / 8u);
}

bool CSAAccumulator::Add(const stDataFrame& r, std::size_t keepFrames)
{
    std::lock_guard guard(m_lock);
    // An empty frame changes nothing here; it neither adopts its format nor drops the kept chunks.
    if (r.hdr.dwBytesRecorded == 0)
        return true;
    // A new format makes the kept samples unusable, so they are all retired and the new frame
    // starts the list.
    if (!m_hasFormat || !SameFormat(m_format, r)) {
        for (auto& c : m_chunks)
            if (m_spare.size() < kMaxSpare)
                m_spare.push_back(std::move(c));
        m_chunks.clear();
        m_keptFrames = 0;
        m_format.bySource = r.bySource;
        m_format.wfx = r.wfx;
        for (int c = 0; c < 2; ++c) {
            m_format.wGenType[c] = r.wGenType[c];
            m_format.dwGenFreq[c] = r.dwGenFreq[c];
        }
        m_hasFormat = true;
    }
    const std::size_t frameBytes = FrameBytes(r.wfx);
    // Trailing bytes short of a whole frame are left out: 4099 bytes at 4 bytes a frame copy 1024
    // frames, 4096 bytes.
    const std::size_t frames = r.hdr.dwBytesRecorded / frameBytes;
    try {
        std::shared_ptr<Chunk> chunk;
        // A spare that no assembly still reads is refilled in place.
        for (auto it = m_spare.begin(); it != m_spare.end(); ++it) {
            // A spare still listed in m_copying has a count above 1; refilling it would overwrite
            // bytes an assembly is copying.
            if (it->use_count() == 1) {
                chunk = std::move(*it);
                m_spare.erase(it);
                break;
            }
        }
        if (!chunk)
            chunk = std::make_shared<Chunk>();
        // Reserving first means push_back cannot throw after the chunk is filled, so m_chunks and
        // m_keptFrames change together or not at all.
        m_chunks.reserve(m_chunks.size() + 1);
        chunk->bytes.assign(r.hdr.lpData, r.hdr.lpData + frames * frameBytes);
        chunk->frames = frames;
        m_chunks.push_back(std::move(chunk));
        m_keptFrames += frames;
    } catch (const std::bad_alloc&) {
        // On allocation failure the kept chunks and frame count are as before the call.
        return false;
    }
    TrimLocked(keepFrames);
    return true;
}

void CSAAccumulator::TrimLocked(std::size_t keepFrames)
{
    // Drop the oldest chunk while the newer ones alone still fill a block.
    std::size_t drop = 0;
    // Example, keepFrames 4096 with chunks of 1024, 1024, 4096 frames: the two small ones go (6144
    // to 5120 to 4096) and the last stays, since dropping it would leave 0. With keepFrames 0
    // every chunk is dropped.
    while (drop < m_chunks.size() && m_keptFrames - m_chunks[drop]->frames >= keepFrames) {
        m_keptFrames -= m_chunks[drop]->frames;
        ++drop;
    }
    if (drop == 0)
        return;
    // Chunks beyond the spare limit are freed by the erase below unless an assembly still holds
    // them.
    for (std::size_t i = 0; i < drop; ++i)
        if (m_spare.size() < kMaxSpare)
            m_spare.push_back(std::move(m_chunks[i]));
    m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(drop));
}

bool CSAAccumulator::AssembleInto(std::size_t blockFrames, stDataFrame& out)
{
    stIntakeFormat format;
    std::size_t frames = 0;
    {
        std::lock_guard guard(m_lock);
        if (m_chunks.empty() || blockFrames == 0)
            return false;
        format = m_format;
        // The newest chunks that reach the block, oldest of them first.
        std::size_t first = m_chunks.size();
        // Counts back from the newest: with chunks of 1024, 1024, 4096 frames and a 5000-frame
        // block, the last two are taken, 5120 frames.
        while (first > 0 && frames < blockFrames)
            frames += m_chunks[--first]->frames;
        try {
            m_copying.assign(m_chunks.begin() + static_cast<std::ptrdiff_t>(first), m_chunks.end());
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    const std::size_t frameBytes = FrameBytes(format.wfx);
    // With fewer frames kept than asked, the block is shorter: take is then every frame held.
    const std::size_t take = std::min(frames, blockFrames);
    const std::size_t bytes = take * frameBytes;
    bool ok = true;
    {
        std::lock_guard recordGuard(out.lock);
        // The block buffer is reused while it is large enough; dwBufferLength
        // holds its capacity.
        if (!out.hdr.lpData || out.hdr.dwBufferLength < bytes) {
            // On allocation failure ok turns false and out keeps its old buffer and contents.
            char* fresh = new (std::nothrow) char[bytes];
            if (fresh) {
                out.Clear();
                out.hdr.lpData = fresh;
                out.hdr.dwBufferLength = static_cast<std::uint32_t>(bytes);
            } else {
                ok = false;
            }
        }
        if (ok) {
            // Skip the part of the oldest chunk that lies before the block.
            std::size_t skip = (frames - take) * frameBytes;
            char* dst = out.hdr.lpData;
            // m_copying keeps these chunks alive even if Add, TrimLocked or Clear drops them
            // meanwhile.
            for (const auto& c : m_copying) {
                const std::size_t size = c->bytes.size();
                // In the 5000-frame example, skip is 120 frames' worth of bytes, all inside the
                // 1024-frame chunk.
                if (skip >= size) {
                    skip -= size;
                    continue;
                }
                std::memcpy(dst, c->bytes.data() + skip, size - skip);
                dst += size - skip;
                skip = 0;
            }
            out.bySource = format.bySource;
            out.wfx = format.wfx;
            for (int c = 0; c < 2; ++c) {
                out.wGenType[c] = format.wGenType[c];
                out.dwGenFreq[c] = format.dwGenFreq[c];
            }
            // The block's size, which is below dwBufferLength when a larger earlier buffer is
            // reused.
            out.hdr.dwBytesRecorded = static_cast<std::uint32_t>(bytes);
        }
    }
    std::lock_guard guard(m_lock);
    // Dropping the snapshot brings spare chunks back to a single owner, so Add can refill them.
    m_copying.clear();
    return ok;
}

std::size_t CSAAccumulator::KeptFrames() const
{
    std::lock_guard guard(m_lock);
    return m_keptFrames;
}

std::size_t CSAAccumulator::HeldBytes() const
{
    std::lock_guard guard(m_lock);
    std::size_t n = 0;
    for (const auto& c : m_chunks)
        n += c->bytes.capacity();
    for (const auto& c : m_spare)
        n += c->bytes.capacity();
    return n;
}

stIntakeFormat CSAAccumulator::Format() const
{
    std::lock_guard guard(m_lock);
    return m_format;
}

void CSAAccumulator::Clear()
{
    std::lock_guard guard(m_lock);
    m_chunks.clear();
    // Spares go too and m_hasFormat is cleared, so the next Add adopts its frame's format; chunks
    // an assembly still copies stay alive through m_copying.
    m_spare.clear();
    m_keptFrames = 0;
    m_hasFormat = false;
}
