/*
 * Converts analysis plots into trace sets, maps trace positions to x and back, fits kept traces
 * onto a live grid across scale and unit, and keeps references as versioned binary files in a
 * folder. TraceX and TracePosition are inverses for the same type, count and rate. FitTrace
 * composes them to carry each live position to a position on the reference, and interpolates
 * there. UnitFactor supplies the factor FitTrace applies when the reference was kept in the other
 * unit. CSAReferences holds a list that mirrors the folder: Load rebuilds it from disk, Store and
 * Remove change both the list and the files, and Read and Write define the file layout.
 */
#include "SAReference.h"

#include "SAExport.h"
#include "SAOutput.h"
#include "SpectrumPara.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zvsa {

// Series with a non-zero hold, and channel 1's series when it is hidden, are left out. If nothing
// is left, type -1 makes the set Empty().
stSATraceSet TracesOf(const stSAPlot& plot, bool channel1Visible)
{
    stSATraceSet set;
    set.type = plot.type;
    set.rate = plot.rate;
    for (const stSAPlot::Series& s : plot.series) {
        if (s.hold != 0 || (s.channel == 1 && !channel1Visible))
            continue;
        set.traces.push_back(stSATrace{s.channel, s.modeBits, s.values});
    }
    if (set.traces.empty())
        set.type = -1;
    return set;
}

stSATraceSet ShownTraces(const CSAPlotKeeper& plotted, bool channel1Visible)
{
    stSATraceSet set;
    plotted.ReadShown([&](const stSAPlot& plot) { set = TracesOf(plot, channel1Visible); });
    return set;
}

namespace {
constexpr quint32 kMagic = 0x5A565246;   // "ZVRF"
// A series longer than the largest block's correlation (2 x 8388608) is not ours.
constexpr quint32 kMaxValues = 2u * 8388608u;
constexpr quint32 kMaxTraces = 8;

const char* TypeName(int type)
{
    // Indexed by the ZV_STYPE_ value; any value outside 0 to ZV_STYPE_COUNT - 1 gets "?".
    static const char* const names[] = {"AMS", "PHS", "ACF", "CCF", "CHF", "GAP", "IPR"};
    return type >= 0 && type < ZV_STYPE_COUNT ? names[type] : "?";
}

bool Correlation(int type)
{
    return type == ZV_STYPE_ACF || type == ZV_STYPE_CCF;
}
} // namespace

double TraceX(int type, int count, std::uint32_t rate, double i)
{
    if (count <= 0 || rate == 0)
        return std::nan("");
    // Correlations put lag zero at the middle position. Example: count 2048 at 48000 Hz puts
    // position 1024 at 0 s and position 0 at about -21.3 ms.
    if (Correlation(type))
        return (i - count / 2.0) / rate;
    if (type == ZV_STYPE_IPR)
        return i / rate;
    // Spectral types spread count values over 0 to rate / 2. Example: count 1024 at 48000 Hz puts
    // position 10 at 10 x 48000 / 2048 = 234.375 Hz.
    return i * rate / (2.0 * count);
}

double TracePosition(int type, int count, std::uint32_t rate, double x)
{
    if (count <= 0 || rate == 0)
        return std::nan("");
    if (Correlation(type))
        return x * rate + count / 2.0;
    if (type == ZV_STYPE_IPR)
        return x * rate;
    return x * 2.0 * count / rate;
}

double ToLevel(double magnitude)
{
    // Zero and negative magnitudes are returned unchanged instead of going through log10.
    return magnitude > 0.0 ? std::log10(magnitude) / 2 + 0.17 : magnitude;
}

double FromLevel(double level)
{
    return std::pow(10.0, (level - 0.17) * 2);
}

double DifferenceDb(double live, double reference, int modeBits)
{
    // Level values differ by log10(ratio) / 2, so 40 times their difference is 20 log10 of the
    // ratio. A non-finite value on either side gives NaN.
    if (modeBits & ZV_PLOT_LEVEL)
        return std::isfinite(live) && std::isfinite(reference) ? (live - reference) * 40.0
                                                               : std::nan("");
    if (!(live > 0.0) || !(reference > 0.0))
        return std::nan("");
    return 20.0 * std::log10(live / reference);
}

double UnitFactor(const stSATraceSet& set, const stSATrace& t, int liveModeBits)
{
    const bool from = (t.modeBits & ZV_PLOT_DBFS) != 0, to = (liveModeBits & ZV_PLOT_DBFS) != 0;
    // Nothing to convert when both units agree, or for any type other than "AMS".
    if (set.type != ZV_STYPE_AMS || from == to)
        return 1.0;
    // 0 is the refusal value that ShowableInUnit and DifferenceTraces test for.
    if (set.window < 0 || t.values.empty())
        return 0.0;
    // "AMS" plots N / 2 values of an N-point block.
    const double f = DbfsFactor(set.window, static_cast<int>(2 * t.values.size()));
    // Going into dBFS multiplies by the factor; going back to native divides by it.
    return to ? f : 1.0 / f;
}

int LiveUnitBits(const stSpectrumPara& para)
{
    return para.bySType == ZV_STYPE_AMS && para.byUnit == ZV_UNIT_DBFS ? ZV_PLOT_DBFS : 0;
}

bool ShowableInUnit(const stSATraceSet& set, const stSpectrumPara& para)
{
    const int bits = LiveUnitBits(para);
    for (const stSATrace& t : set.traces)
        if (!(UnitFactor(set, t, bits) > 0.0))
            return false;
    return true;
}

RefFit FitTrace(int type, const stSATrace& ref, std::uint32_t refRate, int count,
                std::uint32_t rate, int liveModeBits, std::vector<double>& out, double unitFactor)
{
    // out is filled with count NaN values first, so positions the reference does not cover read as
    // nothing, also after an early return.
    out.assign(static_cast<std::size_t>(std::max(count, 0)), std::nan(""));
    const int n = static_cast<int>(ref.values.size());
    if (n == 0 || count <= 0 || rate == 0 || refRate == 0)
        return RefFit::NoOverlap;
    // At most one of toLevel and toLinear is true; both are false when the two scales agree.
    const bool toLevel = (liveModeBits & ZV_PLOT_LEVEL) && !(ref.modeBits & ZV_PLOT_LEVEL);
    const bool toLinear = !(liveModeBits & ZV_PLOT_LEVEL) && (ref.modeBits & ZV_PLOT_LEVEL);
    const bool scaled = unitFactor != 1.0 && unitFactor > 0.0 && std::isfinite(unitFactor);
    // On the level scale a factor adds log10(factor) / 2.
    const double levelShift = scaled ? std::log10(unitFactor) / 2 : 0.0;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        // Each live position goes to its x with the live count and rate, then to a fractional
        // reference position with the reference's count and rate. Example: live 1024 and reference
        // 512, both at 48000 Hz: live position 10 is 234.375 Hz, which is reference position 5
        // exactly.
        const double p = TracePosition(type, n, refRate, TraceX(type, count, rate, i));
        // Half a position of slack at the ends: equal grids land on them exactly
        // but for rounding.
        if (!(p >= -1e-9) || !(p <= n - 1 + 1e-9))
            continue;
        // Clamping takes the rounding slack back into the range 0 to n - 1 before indexing.
        const double c = std::clamp(p, 0.0, static_cast<double>(n - 1));
        const int lo = static_cast<int>(std::floor(c));
        const int hi = std::min(lo + 1, n - 1);
        const double f = c - lo;
        // f of 0 takes the value itself; otherwise the value is interpolated linearly between lo
        // and hi.
        double v = f == 0.0 ? ref.values[lo] : ref.values[lo] * (1 - f) + ref.values[hi] * f;
        if (scaled)
            v = (ref.modeBits & ZV_PLOT_LEVEL) ? v + levelShift : v * unitFactor;
        if (toLevel)
            v = ToLevel(v);
        else if (toLinear)
            v = FromLevel(v);
        out[static_cast<std::size_t>(i)] = v;
        any = true;
    }
    return any ? RefFit::Fits : RefFit::NoOverlap;
}

CSAReferences::CSAReferences(QString folder) : m_folder(std::move(folder))
{
    // An empty folder argument means DefaultFolder.
    if (m_folder.isEmpty())
        m_folder = DefaultFolder();
}

QString CSAReferences::DefaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/references");
}

bool CSAReferences::Write(const QString& path, const stSAReference& ref)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves an earlier file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    // A fixed stream version keeps the double and QString encodings the same across Qt versions;
    // Read sets the same one.
    out.setVersion(QDataStream::Qt_6_0);
    // Layout: magic, version, name, creation time, type, rate, window and trace count; then, for
    // each trace, its channel, mode bits, value count and the doubles.
    out << kMagic << kVersion << ref.name << qint64(ref.created) << qint32(ref.set.type)
        << quint32(ref.set.rate) << qint32(ref.set.window) << quint32(ref.set.traces.size());
    for (const stSATrace& t : ref.set.traces) {
        out << qint32(t.channel) << qint32(t.modeBits) << quint32(t.values.size());
        for (double v : t.values)
            out << v;
    }
    return out.status() == QDataStream::Ok && file.commit();
}

bool CSAReferences::Read(const QString& path, stSAReference& ref)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, rate = 0, traces = 0;
    qint64 created = 0;
    qint32 type = -1, window = -1;
    QString name;
    in >> magic >> version;
    // Versions 1 to kVersion are accepted; any other magic or version rejects the file before more
    // is read.
    if (in.status() != QDataStream::Ok || magic != kMagic || version < 1 || version > kVersion)
        return false;
    in >> name >> created >> type >> rate;
    // A version 1 file has no window field, so window stays -1 (not known).
    if (version >= 2)
        in >> window;
    in >> traces;
    if (in.status() != QDataStream::Ok || type < 0 || type >= ZV_STYPE_COUNT || rate == 0
        || rate > 10'000'000 || traces == 0 || traces > kMaxTraces || name.size() > 200
        || window < -1 || window > 255)
        return false;
    stSAReference r;
    r.name = name;
    r.created = created;
    r.set.type = type;
    r.set.rate = rate;
    r.set.window = window;
    r.file = path;
    const qint64 size = file.size();
    for (quint32 k = 0; k < traces; ++k) {
        qint32 channel = 0, modeBits = 0;
        // Each value takes 8 bytes in the stream, which the size check below relies on.
        quint32 count = 0;
        in >> channel >> modeBits >> count;
        // The count must fit in what is left of the file before anything is
        // allocated for it.
        if (in.status() != QDataStream::Ok || channel < 0 || channel > 1 || count == 0
            || count > kMaxValues || qint64(count) * 8 > size - file.pos())
            return false;
        stSATrace t;
        t.channel = channel;
        t.modeBits = modeBits;
        t.values.resize(count);
        for (double& v : t.values)
            in >> v;
        if (in.status() != QDataStream::Ok)
            return false;
        r.set.traces.push_back(std::move(t));
    }
    if (!in.atEnd())
        return false;   // trailing bytes: not a file we wrote
    ref = std::move(r);
    return true;
}

void CSAReferences::Load()
{
    // Load starts over: both the items and the skipped names are cleared first.
    m_items.clear();
    m_skipped.clear();
    const QDir dir(m_folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.zvref")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        stSAReference r;
        if (Read(info.absoluteFilePath(), r))
            m_items.push_back(std::move(r));
        else
            m_skipped.push_back(info.fileName());
    }
    // A stable sort keeps the name order of entryInfoList for references created in the same
    // millisecond.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const stSAReference& a, const stSAReference& b) { return a.created < b.created; });
    if (m_items.size() > static_cast<std::size_t>(kMaxReferences))
        m_items.resize(kMaxReferences);   // extra files stay on disk, unused
}

CSAReferences::Result CSAReferences::Store(const stSATraceSet& set, qint64 nowMs, QString* name)
{
    if (set.Empty())
        return Result::Nothing;
    // The limit is checked before any file is written.
    if (Count() >= kMaxReferences)
        return Result::Full;
    stSAReference r;
    r.created = nowMs;
    r.set = set;
    r.name = QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("HH:mm:ss"))
             + QLatin1Char(' ') + QString::fromLatin1(TypeName(set.type));
    if (!QDir().mkpath(m_folder))
        return Result::WriteFailed;
    // A name of its own even for two kept in the same millisecond.
    QString path;
    // k counts up from 0 until the path is free, so a second store in the same millisecond gets
    // the suffix -1.
    for (int k = 0;; ++k) {
        path = QStringLiteral("%1/ref-%2-%3.zvref").arg(m_folder).arg(nowMs).arg(k);
        if (!QFile::exists(path))
            break;
    }
    r.file = path;
    if (!Write(path, r))
        return Result::WriteFailed;
    if (name)
        *name = r.name;
    // The reference is appended only after its file is written, so a failed write leaves the list
    // unchanged.
    m_items.push_back(std::move(r));
    return Result::Kept;
}

bool CSAReferences::Remove(int index)
{
    if (index < 0 || index >= Count())
        return false;
    QFile::remove(m_items[static_cast<std::size_t>(index)].file);
    m_items.erase(m_items.begin() + index);
    return true;
}

void CSAReferences::RemoveAll()
{
    for (const stSAReference& r : m_items)
        QFile::remove(r.file);
    m_items.clear();
}

} // namespace zvsa
