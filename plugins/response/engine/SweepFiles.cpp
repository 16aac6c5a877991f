/*
 * Writes WAV and text files whole or not at all. libsndfile renders the WAV into a memory buffer
 * through its virtual-I/O callbacks, and only the finished bytes go to CAtomicFile. The five Mem
 * functions share one stMemoryFile, a growable byte string with a cursor.
 */
#include "SweepFiles.h"

#include "AtomicFile.h"

#include <sndfile.h>

#include <cstring>

namespace {

// libsndfile's virtual file: a growing byte buffer.
struct stMemoryFile {
    std::string bytes;
    sf_count_t at = 0;
};

sf_count_t MemLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<stMemoryFile*>(user)->bytes.size());
}

sf_count_t MemSeek(sf_count_t offset, int whence, void* user)
{
    auto* m = static_cast<stMemoryFile*>(user);
    // A target before byte 0 fails with -1. A target past the end is allowed and only moves the
    // cursor.
    const sf_count_t base = whence == SEEK_CUR ? m->at : whence == SEEK_END ? MemLength(user) : 0;
    if (base + offset < 0)
        return -1;
    m->at = base + offset;
    return m->at;
}

sf_count_t MemRead(void* out, sf_count_t count, void* user)
{
    auto* m = static_cast<stMemoryFile*>(user);
    const sf_count_t have = MemLength(user) - m->at;
    // Reads stop at the end of the buffer; a cursor past the end reads 0 bytes rather than a
    // negative count.
    const sf_count_t n = count < have ? count : (have > 0 ? have : 0);
    if (n > 0)
        std::memcpy(out, m->bytes.data() + m->at, static_cast<std::size_t>(n));
    m->at += n;
    return n;
}

sf_count_t MemWrite(const void* in, sf_count_t count, void* user)
{
    auto* m = static_cast<stMemoryFile*>(user);
    const auto end = static_cast<std::size_t>(m->at + count);
    // Writing past the end grows the buffer, and resize zero-fills any gap left by an earlier
    // seek.
    if (end > m->bytes.size())
        m->bytes.resize(end);
    std::memcpy(m->bytes.data() + m->at, in, static_cast<std::size_t>(count));
    m->at += count;
    return count;
}

sf_count_t MemTell(void* user)
{
    return static_cast<stMemoryFile*>(user)->at;
}

} // namespace

std::string WriteTextFile(const std::string& path, const std::string& bytes)
{
    CAtomicFile file(path);
    if (file.Open() && file.Write(bytes.data(), bytes.size()) && file.Commit())
        return {};
    return file.Reason();
}

std::string WriteWavFile(const std::string& path, const stWavOut& w)
{
    stMemoryFile memory;
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    info.samplerate = w.rate;
    info.channels = w.channels;
    info.format = SF_FORMAT_WAV | w.format;
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file)
        return sf_strerror(nullptr);
    // Float samples go out as they are, peaks above 1 included.
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, (w.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? SF_FALSE : SF_TRUE);
    if (!w.comment.empty())
        sf_set_string(file, SF_STR_COMMENT, w.comment.c_str());
    const auto frames = static_cast<sf_count_t>(w.interleaved.size() / static_cast<std::size_t>(w.channels));
    const bool bOk = sf_writef_double(file, w.interleaved.data(), frames) == frames;
    std::string why = bOk ? std::string() : std::string(sf_strerror(file));
    // sf_close completes the header inside the buffer, so the bytes go to disk only after it
    // succeeds.
    if (sf_close(file) != 0 && why.empty())
        why = "the file could not be completed";
    if (!why.empty())
        return why;
    return WriteTextFile(path, memory.bytes);
}
