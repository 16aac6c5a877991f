// Reference traces of the analyzer: the traces of one analysis kept to compare
// later ones with. Widget-free: the set, its files, and the fitting of a kept
// trace onto the axis of the analysis shown now.
//
// Fitting. Every analysis type plots its values at positions i that stand for
// an x linear in i: frequency i x rate / (2 x count) for "AMS", "PHS", "CHF"
// and "GAP"; the lag (i - count / 2) / rate for "ACF" and "CCF"; the time
// i / rate for "IPR". A reference of the same type is therefore drawn at its
// own x whatever its Point or rate were: each shown position takes the value
// the reference has at that x (linear interpolation), and positions beyond
// the reference's x range show nothing. A reference of another type is
// refused. An "AMS" kept on the linear scale is shown on the level scale and
// back, and one kept in one unit (native or dBFS, ZV_PLOT_DBFS of its
// trace) is shown in the other through the dBFS factor of its window and
// points; a reference whose window is not known (a file of the first
// version, which holds native traces) is refused on the other unit's axis.
// The files hold a small versioned binary record; a damaged or foreign file
// is skipped.
#pragma once
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

struct stSAPlot;
struct stSpectrumPara;
class CSAPlotKeeper;

// One plotted series of one display channel.
struct stSATrace {
    int channel = 0;
    int modeBits = 0;      // ZV_PLOT_... as the series was plotted
    std::vector<double> values;
};

// The traces of one analysis.
struct stSATraceSet {
    int type = -1;             // ZV_STYPE_..., -1: nothing analysed yet
    std::uint32_t rate = 0;
    int window = -1;           // "Window" of the analysis; -1 not known
    std::vector<stSATrace> traces;
    bool Empty() const { return type < 0 || traces.empty(); }
};

struct stSAReference {
    QString name;              // the time it was kept and its type, "14:03:12 AMS"
    qint64 created = 0;        // milliseconds since the epoch
    stSATraceSet set;
    QString file;              // the file it is kept in, empty before it is written
};

namespace zvsa {

// The traces of an analysis as plotted: its series in plotting order, without
// the peak and minimum holds; display channel 1's only when channel1Visible.
stSATraceSet TracesOf(const stSAPlot& plot, bool channel1Visible);
// The same of the analysis a keeper published last (any thread).
stSATraceSet ShownTraces(const CSAPlotKeeper& plotted, bool channel1Visible);

// The x of position i of a series of count values of a type at a rate.
double TraceX(int type, int count, std::uint32_t rate, double i);
// The position of x (the inverse of TraceX).
double TracePosition(int type, int count, std::uint32_t rate, double x);

// The factor that brings the magnitudes of an "AMS" reference trace t of set
// into the unit of liveModeBits (ZV_PLOT_DBFS): 1 in the same unit (and for
// the other types), the dBFS factor of the set's window and points from
// native to dBFS, its inverse back; 0 when the units differ and the window is
// not known.
double UnitFactor(const stSATraceSet& set, const stSATrace& t, int liveModeBits);
// The unit bit (ZV_PLOT_DBFS) the display plots "AMS" with under para.
int LiveUnitBits(const stSpectrumPara& para);
// Every trace of set can be shown in the unit of para (UnitFactor not 0).
bool ShowableInUnit(const stSATraceSet& set, const stSpectrumPara& para);

enum class RefFit { Fits, OtherType, NoOverlap };
// Fits a reference trace onto count positions of the type at the rate, in
// the vertical scale liveModeBits asks for (the level bit of "AMS"), its
// magnitudes multiplied by unitFactor (UnitFactor). Positions outside the
// reference's x range are not a number.
RefFit FitTrace(int type, const stSATrace& ref, std::uint32_t refRate, int count,
                std::uint32_t rate, int liveModeBits, std::vector<double>& out,
                double unitFactor = 1.0);

// The level scale of "AMS" and back: log10(m) / 2 + 0.17 for m > 0.
double ToLevel(double magnitude);
double FromLevel(double level);
// The difference live - reference in dB of two "AMS" values of a scale
// (modeBits); not a number where either is not positive.
double DifferenceDb(double live, double reference, int modeBits);

// The kept references in a folder (at most kMaxReferences), oldest first.
class CSAReferences {
public:
    static constexpr int kMaxReferences = 8;
    // Version 2 adds the analysis' window; a file of version 1 still reads
    // (its window not known).
    static constexpr std::uint32_t kVersion = 2;

    explicit CSAReferences(QString folder = QString());
    // The default folder: "references" in the user's data folder.
    static QString DefaultFolder();
    const QString& Folder() const { return m_folder; }

    // Reads the folder again. Files that cannot be read are skipped and named
    // in Skipped().
    void Load();
    const std::vector<stSAReference>& Items() const { return m_items; }
    int Count() const { return static_cast<int>(m_items.size()); }
    const QStringList& Skipped() const { return m_skipped; }

    enum class Result { Kept, Full, Nothing, WriteFailed };
    // Keeps a set as a new reference named after the time and type; writes its
    // file. Full: eight are kept already.
    Result Store(const stSATraceSet& set, qint64 nowMs, QString* name = nullptr);
    // Removes one (its file too); false for an index out of range.
    bool Remove(int index);
    void RemoveAll();

    // The file format (tests and tools).
    static bool Write(const QString& path, const stSAReference& ref);
    static bool Read(const QString& path, stSAReference& ref);

private:
    QString m_folder;
    std::vector<stSAReference> m_items;
    QStringList m_skipped;
};

} // namespace zvsa
