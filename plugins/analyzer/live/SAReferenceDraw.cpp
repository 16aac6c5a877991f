// The references behind the live traces: each kept trace fitted to the axis
// the display shows now and drawn in its channel's colour dimmed towards the
// background.
#include "SARenderer.h"

#include "SAGeometry.h"

#include <QColor>

using namespace zvsa;

int CSARenderer::SeriesCount(int type, std::int32_t points)
{
    if (points <= 0)
        return 0;
    if (type == ZV_STYPE_ACF || type == ZV_STYPE_CCF)
        return 2 * points;
    return points / 2;
}

int CSARenderer::DrawReferences(const stSpectrumPara& para, std::uint32_t rate,
                                std::int32_t blockPoints, const std::vector<stSAReference>& refs,
                                bool channel1Visible, int* otherUnit)
{
    int refused = 0;
    if (otherUnit)
        *otherUnit = 0;
    if (m_background.isNull() || rate == 0)
        return 0;
    const int count = SeriesCount(para.bySType, blockPoints > 0 ? blockPoints : para.nPoint);
    if (count <= 0)
        return 0;
    const auto dim = [&](COLORREF line) {
        const QColor a(static_cast<int>(ZvGetR(line)), static_cast<int>(ZvGetG(line)),
                       static_cast<int>(ZvGetB(line)));
        const QColor b(static_cast<int>(ZvGetR(para.crBackg)), static_cast<int>(ZvGetG(para.crBackg)),
                       static_cast<int>(ZvGetB(para.crBackg)));
        return QColor((a.red() * 2 + b.red() * 3) / 5, (a.green() * 2 + b.green() * 3) / 5,
                      (a.blue() * 2 + b.blue() * 3) / 5);
    };
    std::vector<double> fitted;
    for (const stSAReference& r : refs) {
        if (r.set.type != para.bySType) {
            ++refused;
            continue;
        }
        if (!ShowableInUnit(r.set, para)) {
            if (otherUnit)
                ++*otherUnit;
            continue;
        }
        for (const stSATrace& t : r.set.traces) {
            if (t.channel == 1 && !channel1Visible)
                continue;
            // Drawn in the live scale and unit.
            int mode = t.modeBits;
            if (para.bySType == ZV_STYPE_AMS) {
                mode = (para.byCoordinate & ZV_COORD_VLOG) ? (mode | ZV_PLOT_LEVEL) : (mode & ~ZV_PLOT_LEVEL);
                mode = (mode & ~ZV_PLOT_DBFS) | LiveUnitBits(para);
            }
            if (FitTrace(r.set.type, t, r.set.rate, count, rate, mode, fitted,
                         UnitFactor(r.set, t, mode))
                != RefFit::Fits)
                continue;
            DrawSeries(m_background, para, rate, fitted.data(), count, mode,
                       dim(LineColour(para, t.channel)));
        }
    }
    return refused;
}
