#include "SASettings.h"

#include <algorithm>
#include <cmath>

namespace {
double Within(double v, double lo, double hi, double fallback)
{
    if (!std::isfinite(v))
        return fallback;
    return std::clamp(v, lo, hi);
}
} // namespace

void ClampToRanges(stSpectrumPara& para)
{
    para.fXZoom = Within(para.fXZoom, 1.0, 100.0, 1.0);
    para.fYZoom = Within(para.fYZoom, 0.01, 1000.0, 1.0);
    para.crBackg &= 0xFFFFFFu;
    para.crGrid &= 0xFFFFFFu;
    para.crLine1 &= 0xFFFFFFu;
    para.crLine2 &= 0xFFFFFFu;
    para.byCoordinate &= ZV_COORD_HLOG | ZV_COORD_VLOG;
}
