/*
 * Writes a file under a hidden temporary name in the target's folder and renames it over the
 * target only on a successful Commit. Call Open first, then Write, or write through Descriptor and
 * report trouble with Failed. Commit last, and Error or Reason give the message if it fails. Only
 * the first failure is kept, and every later step checks m_ok, so once anything fails nothing
 * further is written or renamed. The destructor closes the descriptor and unlinks any temporary
 * file that was never committed.
 */
#include "AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CAtomicFile::CAtomicFile(std::string path) : m_path(std::move(path)) {}

CAtomicFile::~CAtomicFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_committed && !m_temp.empty())
        ::unlink(m_temp.c_str());
}

bool CAtomicFile::Open()
{
    if (m_path.empty()) {
        Failed(0, "no file name");
        return false;
    }
    // For "/data/out.csv" the folder is "/data/" and the name is "out.csv", so the pattern is
    // "/data/.out.csv.XXXXXX". A bare "out.csv" gives ".out.csv.XXXXXX" in the current folder,
    // which keeps the rename within one folder.
    const std::size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        Failed(errno);
        return false;
    }
    m_fd = fd;
    m_temp = pattern;
    // mkstemp makes the file private; a new file gets 0666 less the umask.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    return true;
}

bool CAtomicFile::Write(const void* data, std::size_t size)
{
    if (!m_ok || m_fd < 0)
        return false;
    const char* p = static_cast<const char*>(data);
    // write may store fewer bytes than asked, so the loop advances past each partial write. EINTR
    // is retried, and a write that stores nothing is reported as ENOSPC so the loop cannot spin
    // forever.
    while (size > 0) {
        const ssize_t done = ::write(m_fd, p, size);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            Failed(errno);
            return false;
        }
        if (done == 0) {
            Failed(ENOSPC);
            return false;
        }
        p += done;
        size -= static_cast<std::size_t>(done);
    }
    return true;
}

void CAtomicFile::Failed(int error, const std::string& reason)
{
    // The first failure's reason is kept, and later calls leave it alone.
    if (!m_ok)
        return;
    m_ok = false;
    m_reason = !reason.empty() ? reason : error != 0 ? std::strerror(error) : "write failed";
}

bool CAtomicFile::Commit()
{
    // Commit without a successful Open fails here, before fsync sees -1.
    if (m_ok && m_fd < 0)
        Failed(0, "the file was never opened");
    if (m_ok && ::fsync(m_fd) != 0)
        Failed(errno);
    // The descriptor is closed even after a failure. A failed Commit leaves m_committed false, so
    // the destructor still unlinks the temporary file.
    if (m_fd >= 0) {
        if (::close(m_fd) != 0)
            Failed(errno);
        m_fd = -1;
    }
    // The rename runs only if fsync and close succeeded, so the target is replaced only by a
    // complete file.
    if (m_ok && std::rename(m_temp.c_str(), m_path.c_str()) != 0)
        Failed(errno);
    if (!m_ok)
        return false;
    m_committed = true;
    return true;
}

std::string CAtomicFile::Error() const
{
    return "cannot write '" + m_path + "': " + m_reason;
}
