/*
 * Maps each analysis type to its readout's language key, English format and argument count through
 * one table indexed by type. Each accessor returns null or 0 for a type outside the table.
 */
#include "ReadoutFormats.h"

#include "EnglishFormats.h"
#include "SpectrumPara.h"

namespace {
struct ReadoutInfo {
    const char* key;
    const char* format;
    int arguments;
};

// Rows past the listed ones are zero-initialised, so they give a null key and format and no
// arguments.
const ReadoutInfo kReadouts[ZV_STYPE_COUNT] = {
    {"IDLNG_PARAM_AMS", kReadoutParamAms, 1},
    {nullptr, nullptr, 0},
    {nullptr, nullptr, 0},
    {"IDLNG_PARAM_CCF", kReadoutParamCcf, 2},
    {"IDLNG_PARAM_CHF", kReadoutParamChf, 2},
    {"IDLNG_PARAM_GAP", kReadoutParamGap, 3},
    {"IDLNG_PARAM_IPR", kReadoutParamIpr, 2},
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
