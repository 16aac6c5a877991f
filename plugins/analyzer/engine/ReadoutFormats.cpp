#include "ReadoutFormats.h"

#include "SpectrumPara.h"

namespace {
struct ReadoutInfo {
    const char* key;
    const char* format;
    int arguments;
};

const ReadoutInfo kReadouts[ZV_STYPE_COUNT] = {
    {"IDLNG_PARAM_AMS", "Peak frequency: %.2f Hz", 1},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {"IDLNG_PARAM_CCF", "Delay: %.3f ms   Correlation: %.4f", 2},
    {"IDLNG_PARAM_CHF", "Least coherent: %.2f Hz   Mean: %.4f", 2},
    {"IDLNG_PARAM_GAP", "Peak gain at %.2f Hz: %.4f   Phase: %.2f deg", 3},
    {"IDLNG_PARAM_IPR", "Peak at %.3f ms: %.4f", 2},
};
} // namespace

const char* ReadoutKey(int type)
{
    return type >= 0 && type < ZV_STYPE_COUNT ? kReadouts[type].key : nullptr;
}

const char* ReadoutEnglishFormat(int type)
{
    return type >= 0 && type < ZV_STYPE_COUNT ? kReadouts[type].format : nullptr;
}

int ReadoutArgumentCount(int type)
{
    return type >= 0 && type < ZV_STYPE_COUNT ? kReadouts[type].arguments : 0;
}
