// A file written under a temporary name in its target's folder and renamed
// over the target only once every byte reached the disk: a failed write (a
// full disk, a file-size limit, an unwritable folder) leaves no partial file
// and the target as it was. The reason is the system's own text ("No space left
// on device", "File too large"). Use it on one thread at a time.
#pragma once
#include <cstddef>
#include <string>

class CAtomicFile {
public:
    explicit CAtomicFile(std::string path);
    // Removes the temporary file unless it was committed.
    ~CAtomicFile();
    CAtomicFile(const CAtomicFile&) = delete;
    CAtomicFile& operator=(const CAtomicFile&) = delete;

    // Creates the temporary file (permissions as a new file would get them).
    bool Open();
    // The temporary file's descriptor (-1 before Open or after a failure).
    int Descriptor() const { return m_fd; }
    // Writes all of `data`; false (the reason kept) when that failed.
    bool Write(const void* data, std::size_t size);
    // Notes a failure seen by whoever wrote through the descriptor: errno's
    // value then, or 0 with a reason of their own.
    void Failed(int error, const std::string& reason = {});
    bool Ok() const { return m_ok; }
    // Flushes to the disk, closes and renames over the target.
    bool Commit();
    // "cannot write 'PATH': REASON".
    std::string Error() const;
    // REASON alone, for callers that name the file themselves.
    const std::string& Reason() const { return m_reason; }

private:
    std::string m_path, m_temp, m_reason;
    int m_fd = -1;
    bool m_ok = true;
    bool m_committed = false;
};
