// The readout formats take exactly the numbers each analysis hands over.
#include "FormatCheck.h"
#include "ReadoutFormats.h"
#include "SpectrumPara.h"

#include <gtest/gtest.h>

namespace {

TEST(Readout, EnglishFormatsTakeTheTypesDoubles)
{
    // One for AMS, two for CCF, CHF and IPR, three for GAP; none for PHS and ACF.
    const int counts[ZV_STYPE_COUNT] = {1, 0, 0, 2, 2, 3, 2};
    for (int t = 0; t < ZV_STYPE_COUNT; ++t) {
        EXPECT_EQ(ReadoutArgumentCount(t), counts[t]) << STypeName(t);
        if (counts[t] == 0) {
            EXPECT_EQ(ReadoutKey(t), nullptr);
            EXPECT_TRUE(FormatReadout(t, 1, 2, 3).isEmpty());
            continue;
        }
        EXPECT_EQ(std::string(ReadoutKey(t)), std::string("IDLNG_PARAM_") + STypeName(t));
        const auto args = zvfmt::FormatArguments(ReadoutEnglishFormat(t));
        ASSERT_TRUE(args.has_value()) << STypeName(t);
        EXPECT_EQ(*args, std::vector<std::string>(counts[t], "double")) << STypeName(t);
    }
}

TEST(Readout, WithoutATranslationTheEnglishTextIsFormatted)
{
    EXPECT_EQ(FormatReadout(ZV_STYPE_AMS, 750.0, 0, 0),
              QString::asprintf(ReadoutEnglishFormat(ZV_STYPE_AMS), 750.0));
    EXPECT_EQ(FormatReadout(ZV_STYPE_GAP, 1000.0, 0.5, -12.25),
              QString::asprintf(ReadoutEnglishFormat(ZV_STYPE_GAP), 1000.0, 0.5, -12.25));
    EXPECT_TRUE(FormatReadout(9, 1, 2, 3).isEmpty());
}

} // namespace
