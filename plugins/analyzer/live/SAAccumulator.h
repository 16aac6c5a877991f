// The analyzer's accumulator: keeps the most recent samples of the selected
// source as chunks in time order, and assembles the block that the worker
// analyses from them.
//
// Add runs on the publishing thread, AssembleInto on the worker; both take the
// accumulator's own mutex only for list work, never for a large copy: the worker
// copies from chunks it holds references to, and chunks are never changed once
// added. Memory is bounded: only the newest chunks that can still reach a block of
// 2 x "Point" sample frames are kept, and chunk buffers and the block buffer are
// reused rather than allocated per frame.
#pragma once
#include "DataFrame.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The fields whose change discards what was accumulated.
struct stIntakeFormat {
    std::uint8_t bySource = 0;
    stWaveFormat wfx{};
    std::uint16_t wGenType[2] = {0, 0};
    std::uint32_t dwGenFreq[2] = {0, 0};
};

class CSAAccumulator {
public:
    struct Chunk {
        std::vector<char> bytes;
        std::size_t frames = 0;
    };
    using Chunks = std::vector<std::shared_ptr<Chunk>>;

    // A record the analyzer can use: a data frame of 1 or 2 channels of 8 or 16
    // bits at a rate above 0, with either no data or at least one whole sample
    // frame behind a data pointer. Anything else is dropped before it is kept.
    static bool Usable(const stDataFrame& r);
    // Bytes of one sample frame of a usable record.
    static std::size_t FrameBytes(const stWaveFormat& wfx);

    // Keeps a copy of r's whole sample frames (r must be usable). A change of
    // source, format or (between generator records) generator values first
    // discards everything kept. keepFrames is the block length (2 x "Point");
    // older chunks that can no longer reach it are let go. Returns false, with the
    // kept chunks as they were, when memory runs out.
    bool Add(const stDataFrame& r, std::size_t keepFrames);

    // Writes the newest min(kept, blockFrames) sample frames, oldest first, into
    // out's own buffer (reused when large enough), with the kept format and
    // generator values. Returns false when nothing is kept or memory runs out;
    // out then keeps its previous block.
    bool AssembleInto(std::size_t blockFrames, stDataFrame& out);

    // Sample frames kept now, and bytes held by chunks (kept and spare).
    std::size_t KeptFrames() const;
    std::size_t HeldBytes() const;
    stIntakeFormat Format() const;
    void Clear();

private:
    void TrimLocked(std::size_t keepFrames);

    mutable std::mutex m_lock;
    stIntakeFormat m_format;
    bool m_hasFormat = false;
    Chunks m_chunks;   // oldest first
    Chunks m_spare;    // let go, reused once no assembly holds them
    std::size_t m_keptFrames = 0;
    // The worker's references to the chunks it copies; taken and let go under
    // the lock, so a spare chunk with no other owner is safe to refill.
    Chunks m_copying;
};
