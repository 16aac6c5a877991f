#include "SweepFiles.h"

#include <sndfile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

std::string WriteTextFile(const std::string& path, const std::string& bytes)
{
    if (path.empty())
        return "no file name";
    std::string temp = Folder(path) + "/.zv-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return std::strerror(errno);
    int error = 0;
    for (std::size_t done = 0; done < bytes.size() && !error;) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno != EINTR)
            error = errno;
        else if (n > 0)
            done += static_cast<std::size_t>(n);
    }
    if (!error && fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        error = errno;
    // A new file is readable as a plain open would make it (mkstemp's is private).
    const mode_t mask = umask(0);
    umask(mask);
    if (!error && fchmod(fd, 0666 & ~mask) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error && std::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        unlink(temp.c_str());
        return std::strerror(error);
    }
    return {};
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
    if (sf_close(file) != 0 && why.empty())
        why = "the file could not be completed";
    if (!why.empty())
        return why;
    return WriteTextFile(path, memory.bytes);
}
