/*
 * Writes PNG images and WAV streams through CAtomicFile. SavePngFile encodes the whole image into
 * memory first and then writes it in one piece. CWavOutput hands libsndfile the temporary file's
 * descriptor and records every libsndfile failure in the atomic file's error state. Commit then
 * reports that state.
 */
#include "CliOutput.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <cerrno>

std::string SavePngFile(const QImage& image, const char* path)
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Encoding happens before the file is opened, so an image that cannot be encoded never
        // creates a temporary file.
        if (!image.save(&buffer, "PNG"))
            return std::string("cannot write '") + path + "': the picture could not be encoded";
    }
    CAtomicFile file(path);
    if (file.Open())
        file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!file.Commit())
        return file.Error();
    return {};
}

CWavOutput::~CWavOutput()
{
    if (m_sf)
        sf_close(m_sf);
}

bool CWavOutput::Open(SF_INFO& info)
{
    if (!m_file.Open())
        return false;
    // errno is cleared so that a nonzero value after the call comes from it. When errno stays
    // zero, libsndfile's own message is used instead.
    errno = 0;
    // SF_FALSE tells libsndfile not to close the descriptor, which stays owned by m_file.
    m_sf = sf_open_fd(m_file.Descriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!m_sf) {
        m_file.Failed(errno, errno ? std::string() : sf_strerror(nullptr));
        return false;
    }
    return true;
}

bool CWavOutput::WriteRaw(const void* data, sf_count_t bytes)
{
    if (!m_sf || !m_file.Ok())
        return false;
    errno = 0;
    if (sf_write_raw(m_sf, data, bytes) != bytes) {
        m_file.Failed(errno, errno ? std::string() : sf_strerror(m_sf));
        return false;
    }
    return true;
}

bool CWavOutput::Commit()
{
    if (m_sf) {
        errno = 0;
        const int code = sf_close(m_sf);
        // Cleared before the result is checked, so the destructor does not close the handle a
        // second time.
        m_sf = nullptr;
        if (code != 0)
            m_file.Failed(errno, errno ? std::string() : sf_error_number(code));
    } else {
        // Commit without a successful Open marks the file as failed before committing.
        m_file.Failed(0, "the file was never opened");
    }
    return m_file.Commit();
}
