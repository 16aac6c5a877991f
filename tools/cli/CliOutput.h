// The files the commands write: a PNG or a WAV file is written under a
// temporary name in its folder and renamed into place only when it is whole,
// so that a command that fails (a full disk, a file-size limit, a failed
// measurement) leaves no output file behind.
#pragma once
#include "AtomicFile.h"

#include <sndfile.h>

#include <string>

class QImage;

// Writes `image` as a PNG file. Returns an empty text or the complaint.
std::string SavePngFile(const QImage& image, const char* path);

class CWavOutput {
public:
    explicit CWavOutput(const char* path) : m_file(path ? path : "") {}
    ~CWavOutput();
    CWavOutput(const CWavOutput&) = delete;
    CWavOutput& operator=(const CWavOutput&) = delete;

    // Opens the temporary file for the format in `info`. False when that failed.
    bool Open(SF_INFO& info);
    // Writes bytes of whole sample frames in the file's format.
    bool WriteRaw(const void* data, sf_count_t bytes);
    // Completes the header and puts the file in place.
    bool Commit();
    // "cannot write 'PATH': REASON".
    std::string Error() const { return m_file.Error(); }

private:
    CAtomicFile m_file;
    SNDFILE* m_sf = nullptr;
};
