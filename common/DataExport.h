// Writing what an instrument plots to a text file: CSV (comma-separated, a
// header row) or FRD (frequency, dB, phase in degrees, separated by blanks, "*"
// comment lines). Every instrument and the command-line tool write through it.
//
// Numbers are written in the "C" form whatever the locale (a point, never a
// comma), values with 9 significant digits, frequencies to 0.001 Hz; a value
// that is not finite is an empty cell. The file is written to a temporary file
// in the same folder and renamed over the target only when every byte reached
// the disk, so a failed write (an unwritable folder, a full disk) leaves no
// partial file and the target as it was. Use it on one thread at a time.
#pragma once
#include <QSaveFile>
#include <QString>

#include <string>
#include <string_view>

class CExportFile {
public:
    // sep: the cell separator (',' for CSV, ' ' for FRD).
    explicit CExportFile(const QString& path, char sep = ',');
    ~CExportFile();
    CExportFile(const CExportFile&) = delete;
    CExportFile& operator=(const CExportFile&) = delete;

    // False once opening or writing failed; later calls are ignored then.
    bool Ok() const { return m_ok; }

    // A whole line as it is (a header or a comment), with its line end.
    void Line(std::string_view text);
    // Cells of the current row.
    CExportFile& Text(std::string_view text);
    CExportFile& Integer(long long value);
    CExportFile& Frequency(double hz);   // 0.001 Hz
    CExportFile& Value(double value);    // 9 significant digits
    CExportFile& Empty();
    void EndRow();

    // Puts the file in place. False with Error() set when anything failed;
    // the temporary file is removed then and the target left alone.
    bool Commit();
    // The message for the user, naming the file and the reason.
    QString Error() const { return m_error; }

private:
    void Separate();
    void Flush();
    void Fail(const QString& reason);

    QString m_path;
    QSaveFile m_file;
    std::string m_buffer;
    char m_sep;
    bool m_ok = true;
    bool m_rowStarted = false;
    QString m_error;
};

// A message for the user in the current language, its English text the key.
QString ExportText(const char* english);
// The same for a printf format (the translation is used only when its
// conversions match the English ones); strings are passed as UTF-8.
QString ExportFormat(const char* english, ...) __attribute__((format(printf, 1, 2)));

// "C"-form text of a number: 9 significant digits (%.9g), or fixed decimals.
std::string ExportNumber(double value);
std::string ExportFixed(double value, int decimals);
