/*
 * Keeps FFTW's wisdom in a file that several processes share. WisdomHeader names this build and
 * processor. ReadWisdomFile checks a file's first three lines against that header and hands back
 * the rest, and ImportWisdom feeds it to FFTW, undoing a refused import. WriteWisdomMerged locks,
 * re-reads and imports the file, then writes the header plus the exported wisdom through a
 * temporary file and a rename.
 */
#include "FftWisdom.h"

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zvfft {
namespace {

// A wisdom file larger than this is not wisdom of ours.
constexpr std::uintmax_t kMaxWisdomBytes = 16u << 20;
constexpr const char* kWisdomMagic = "Halvercorn Zentavia transform plans 1";

// 64-bit FNV-1a, for a short fingerprint of the processor's feature list.
std::uint64_t Fingerprint(const std::string& s)
{
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The processor the wisdom was measured on: vendor, model and feature list of
// the first processor, as the kernel reports them.
std::string CpuIdentity()
{
    std::ifstream f("/proc/cpuinfo");
    std::string line, vendor, model, flags;
    while (std::getline(f, line)) {
        // A blank line ends a processor's block, so reading stops once the first block, marked by
        // its vendor line, is over.
        if (line.empty() && !vendor.empty())
            break;
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        key.erase(key.find_last_not_of(" \t") + 1);
        // The value starts two past the colon, after ": "; a line ending at its colon gives an
        // empty value.
        std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::string();
        if (key == "vendor_id" && vendor.empty())
            vendor = value;
        else if (key == "model name" && model.empty())
            model = value;
        else if ((key == "flags" || key == "Features") && flags.empty())
            flags = value;
    }
    char print[24];
    std::snprintf(print, sizeof print, "%016llx",
                  static_cast<unsigned long long>(Fingerprint(flags)));
    return (vendor.empty() ? std::string("unknown") : vendor) + " / " + model + " / " + print;
}

// Writes text to path through a temporary file beside it and a rename, so a
// reader never sees half a file. Returns whether the file was replaced.
bool WriteWhole(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".new" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        // write may store less than asked, so the loop resumes where it stopped and retries calls
        // cut short by a signal.
        const ssize_t w = ::write(fd, text.data() + done, text.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(w);
    }
    // The data reach the disk before the rename makes them visible; a failed fsync or close also
    // counts as failure.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

// The advisory lock around a read-merge-write of the wisdom file.
class FileLock {
public:
    // The lock sits on a separate ".lock" file because the wisdom file is replaced by a rename, so
    // a lock on it would cover only the old file. The constructor blocks until the lock is
    // granted.
    explicit FileLock(const std::string& path)
        : m_fd(::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);   // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

std::string ExportWisdom()
{
    std::string text;
    fftw_export_wisdom([](char c, void* data) { static_cast<std::string*>(data)->push_back(c); },
                       &text);
    return text;
}

} // namespace

std::string WisdomHeader()
{
    // Exactly three lines, each ending in a newline, which ReadWisdomFile counts when it splits a
    // file.
    return std::string(kWisdomMagic) + "\nfftw " + fftw_version + "\ncpu " + CpuIdentity() + "\n";
}

EFftWisdom ReadWisdomFile(const std::string& path, const std::string& header, std::string* body)
{
    body->clear();
    if (path.empty())
        return EFftWisdom::None;
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return EFftWisdom::None;
    std::ifstream f(path, std::ios::binary);
    if (!f.is_open())
        return EFftWisdom::None;
    std::string text;
    // A file over the limit is left unread; its empty text then fails the mark test and reports
    // Damaged.
    if (size <= kMaxWisdomBytes) {
        std::ostringstream all;
        all << f.rdbuf();
        text = all.str();
    }
    // The header: our mark, then FFTW's version and the processor, a line
    // each; FFTW's own text follows.
    std::size_t start = 0;
    // start ends just past the third newline, or is npos when the text has fewer than three lines.
    for (int line = 0; line < 3 && start != std::string::npos; ++line) {
        start = text.find('\n', start);
        if (start != std::string::npos)
            ++start;
    }
    const std::size_t magicLen = std::char_traits<char>::length(kWisdomMagic);
    const bool ours = text.size() > magicLen && text.compare(0, magicLen, kWisdomMagic) == 0
        && text[magicLen] == '\n';
    // Without the mark, or with it but fewer than three lines, the file is Damaged; with the mark
    // but another FFTW version or processor, it is Foreign.
    if (!ours || start == std::string::npos)
        return EFftWisdom::Damaged;
    if (text.compare(0, start, header) != 0)
        return EFftWisdom::Foreign;
    body->assign(text, start, std::string::npos);
    return EFftWisdom::Loaded;
}

bool ImportWisdom(const std::string& body)
{
    // A copy of the wisdom in memory; after a refusal, FFTW's wisdom is cleared and this copy is
    // imported again.
    const std::string before = ExportWisdom();
    if (fftw_import_wisdom_from_string(body.c_str()))
        return true;
    fftw_forget_wisdom();
    fftw_import_wisdom_from_string(before.c_str());
    return false;
}

bool WriteWisdomMerged(const std::string& path, const std::string& header)
{
    if (path.empty())
        return false;
    std::error_code ec;
    const std::filesystem::path target(path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), ec);
    // Reading, merging and writing all happen under the lock, so plans written by another process
    // since this one last read are kept.
    FileLock lock(path);
    if (!lock.Held())
        return false;
    std::string body;
    // Anything but Loaded, and any import FFTW refuses, leaves only this process's wisdom to be
    // written.
    if (ReadWisdomFile(path, header, &body) == EFftWisdom::Loaded)
        ImportWisdom(body);
    return WriteWhole(path, header + ExportWisdom());
}

fftw_plan MakePlan(Kind kind, std::size_t n, double* in, double* out, unsigned flags)
{
    const int len = static_cast<int>(n);
    if (kind == kReal)
        return fftw_plan_dft_r2c_1d(len, in, reinterpret_cast<fftw_complex*>(out), flags);
    return fftw_plan_dft_1d(len, reinterpret_cast<fftw_complex*>(in),
                            reinterpret_cast<fftw_complex*>(out), FFTW_FORWARD, flags);
}

std::size_t InputDoubles(Kind kind, std::size_t n)
{
    return kind == kReal ? n : 2 * n;
}

std::size_t OutputDoubles(Kind kind, std::size_t n)
{
    // n/2 + 1 complex bins take n + 2 doubles: n = 8 gives 5 bins, which is 10 doubles.
    return kind == kReal ? n + 2 : 2 * n;
}

std::string JobArgument(Kind kind, std::size_t n)
{
    std::string text(1, kind == kReal ? 'r' : 'c');
    text += std::to_string(n);
    return text;
}

bool ParseJobArgument(const char* text, Kind* kind, std::size_t* n)
{
    // A digit 1 to 9 right after the letter rules out the sign, spaces and leading zeros that
    // strtoull would accept.
    if (!text || (text[0] != 'r' && text[0] != 'c') || text[1] < '1' || text[1] > '9')
        return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text + 1, &end, 10);
    // The rest must be digits only, and n a power of two from 2 to 2^30: "c1024" passes, while
    // "r1000" and "r1" do not.
    if (errno != 0 || *end != '\0' || v < 2 || v > (1ull << 30) || !std::has_single_bit(v))
        return false;
    *kind = text[0] == 'r' ? kReal : kComplex;
    *n = static_cast<std::size_t>(v);
    return true;
}

} // namespace zvfft
