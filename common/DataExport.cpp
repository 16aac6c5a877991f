/*
 * Formats numbers in the "C" form with to_chars and looks up translated messages. CExportFile
 * builds rows in a string buffer: each cell call adds a separator after the row's first cell,
 * EndRow or Line ends the line, and the buffer goes to a QSaveFile once it reaches kFlushAt. The
 * first failure cancels the save, stores a user message and turns every later call into a no-op.
 * Commit writes what is left and puts the file in place. Destroying the object without a commit
 * discards the temporary file.
 */
#include "DataExport.h"

#include <cerrno>
#include <cstring>

#include "TextTable.h"

#include <charconv>
#include <cstdarg>
#include <cmath>

namespace {
// Flush threshold of 65536 bytes. The constructor reserves 256 more so a row that crosses it
// seldom reallocates.
constexpr std::size_t kFlushAt = 1 << 16;
}

QString ExportText(const char* english)
{
    return LookupText(QString::fromUtf8(english));
}

QString ExportFormat(const char* english, ...)
{
    const QString key = QString::fromUtf8(english);
    const QByteArray format = LookupFormat(key, key).toUtf8();
    va_list args;
    va_start(args, english);
    const QString text = QString::vasprintf(format.constData(), args);
    va_end(args);
    return text;
}

std::string ExportNumber(double value)
{
    char text[40];
    // Gives 9 significant digits, switching to exponent form when that is shorter. 0.1 gives "0.1"
    // and 1e-10 gives "1e-10". Forty characters hold the longest result.
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9);
    return std::string(text, r.ptr);
}

std::string ExportFixed(double value, int decimals)
{
    // The fixed form of a large double can run past 300 digits. If the text still does not fit,
    // to_chars reports an error and the 9-digit form is used instead.
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc())
        return ExportNumber(value);
    std::string s(text, r.ptr);
    // -0.0001 at 3 decimals gives "-0.000", which becomes "0.000".
    if (s.find_first_not_of("-0.") == std::string::npos && s.front() == '-')
        s.erase(0, 1);   // no "-0.000"
    return s;
}

namespace {
// The system's reason for a failed write (a full disk reads "No space left on
// device", a file-size limit "File too large"); Qt's text when there is none.
QString SystemReason(int error, const QString& qtReason)
{
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : qtReason;
}
} // namespace

CExportFile::CExportFile(const QString& path, char sep) : m_path(path), m_file(path), m_sep(sep)
{
    // Never fall back to writing the target in place: a failure must leave it
    // as it was.
    m_file.setDirectWriteFallback(false);
    if (path.isEmpty()) {
        Fail(QStringLiteral("no file name"));
        return;
    }
    if (!m_file.open(QIODevice::WriteOnly))
        Fail(m_file.errorString());
    m_buffer.reserve(kFlushAt + 256);
}

CExportFile::~CExportFile()
{
    if (m_file.isOpen())
        m_file.cancelWriting();   // the temporary file goes with the object
}

void CExportFile::Fail(const QString& reason)
{
    if (!m_ok)
        return;
    m_ok = false;
    m_error = ExportFormat("Cannot write \"%s\": %s", m_path.toUtf8().constData(), reason.toUtf8().constData());
    m_buffer.clear();
    if (m_file.isOpen())
        m_file.cancelWriting();
}

void CExportFile::Flush()
{
    if (!m_ok || m_buffer.empty())
        return;
    // errno is cleared so that SystemReason sees only an error from this write. If it stays 0,
    // Qt's text is used.
    errno = 0;
    const qint64 wrote = m_file.write(m_buffer.data(), static_cast<qint64>(m_buffer.size()));
    if (wrote != static_cast<qint64>(m_buffer.size())) {
        Fail(SystemReason(errno, m_file.errorString()));
        return;
    }
    m_buffer.clear();
}

void CExportFile::Line(std::string_view text)
{
    if (!m_ok)
        return;
    m_buffer.append(text);
    m_buffer.push_back('\n');
    if (m_buffer.size() >= kFlushAt)
        Flush();
}

void CExportFile::Separate()
{
    // Puts the separator before every cell except the row's first, so "a,b,c" has no trailing
    // separator.
    if (m_rowStarted)
        m_buffer.push_back(m_sep);
    m_rowStarted = true;
}

CExportFile& CExportFile::Text(std::string_view text)
{
    if (m_ok) {
        Separate();
        m_buffer.append(text);
    }
    return *this;
}

CExportFile& CExportFile::Integer(long long value)
{
    if (m_ok) {
        Separate();
        char text[24];
        const auto r = std::to_chars(text, text + sizeof text, value);
        m_buffer.append(text, r.ptr);
    }
    return *this;
}

CExportFile& CExportFile::Frequency(double hz)
{
    if (m_ok) {
        Separate();
        // A non-finite frequency leaves only the separator, so the cell is empty and the columns
        // stay aligned.
        if (std::isfinite(hz))
            m_buffer.append(ExportFixed(hz, 3));
    }
    return *this;
}

CExportFile& CExportFile::Value(double value)
{
    if (m_ok) {
        Separate();
        if (std::isfinite(value))
            m_buffer.append(ExportNumber(value));
    }
    return *this;
}

CExportFile& CExportFile::Empty()
{
    if (m_ok)
        Separate();
    return *this;
}

void CExportFile::EndRow()
{
    if (!m_ok)
        return;
    m_buffer.push_back('\n');
    m_rowStarted = false;
    if (m_buffer.size() >= kFlushAt)
        Flush();
}

bool CExportFile::Commit()
{
    // The buffer is flushed first so the last rows reach the file. If that fails, m_ok is false
    // and commit is never tried.
    Flush();
    if (!m_ok)
        return false;
    errno = 0;
    if (!m_file.commit()) {
        // The temporary file is gone already (commit removes it on failure).
        const QString reason = SystemReason(errno, m_file.errorString());
        m_ok = false;
        m_error = ExportFormat("Cannot write \"%s\": %s", m_path.toUtf8().constData(),
                               reason.toUtf8().constData());
        return false;
    }
    return true;
}
