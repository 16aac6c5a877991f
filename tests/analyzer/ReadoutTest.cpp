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
    // Each type index from 0 up to ZV_STYPE_COUNT is checked against counts[t], so the table's
    // order has to follow the type order. A type added or moved needs the table changed along with
    // it.
    for (int t = 0; t < ZV_STYPE_COUNT; ++t) {
        EXPECT_EQ(ReadoutArgumentCount(t), counts[t]) << STypeName(t);
        // A type with no readout has no translation key, and it formats to an empty string
        // whatever three numbers it is given.
        if (counts[t] == 0) {
            EXPECT_EQ(ReadoutKey(t), nullptr);
            EXPECT_TRUE(FormatReadout(t, 1, 2, 3).isEmpty());
            continue;
        }
        // The key is "IDLNG_PARAM_" followed by the type's name, for example "IDLNG_PARAM_AMS".
        EXPECT_EQ(std::string(ReadoutKey(t)), std::string("IDLNG_PARAM_") + STypeName(t));
        // FormatArguments parses the English format and lists the argument type of each
        // conversion. Every conversion must take a double, and there must be exactly counts[t] of
        // them.
        const auto args = zvfmt::FormatArguments(ReadoutEnglishFormat(t));
        ASSERT_TRUE(args.has_value()) << STypeName(t);
        EXPECT_EQ(*args, std::vector<std::string>(counts[t], "double")) << STypeName(t);
    }
}

TEST(Readout, WithoutATranslationTheEnglishTextIsFormatted)
{
    // With no translation loaded, the result must match asprintf on the English text character for
    // character. The unused trailing numbers passed for AMS make no difference.
    EXPECT_EQ(FormatReadout(ZV_STYPE_AMS, 750.0, 0, 0),
              QString::asprintf(ReadoutEnglishFormat(ZV_STYPE_AMS), 750.0));
    EXPECT_EQ(FormatReadout(ZV_STYPE_GAP, 1000.0, 0.5, -12.25),
              QString::asprintf(ReadoutEnglishFormat(ZV_STYPE_GAP), 1000.0, 0.5, -12.25));
    // Type index 9 also yields an empty readout.
    EXPECT_TRUE(FormatReadout(9, 1, 2, 3).isEmpty());
}

} // namespace

#include "TestFrames.h"
#include "WindowFunctions.h"

namespace {

TEST(Readout, PeakFrequencyIsWithinATenthOfABinForEveryWindow)
{
    // A 16-bit tone of 997.3 Hz (and one a third of a bin off a bin centre)
    // at 48 kHz: the readout's frequency within a tenth of the bin width.
    struct Case {
        double f;
        int point;
    };
    // The bin widths are 48000 / Point: 11.71875 Hz at 4096, 5.859375 Hz at 8192 and 0.732421875
    // Hz at 65536.
    const Case cases[] = {{997.3, 4096}, {1000.0 + 48000.0 / 4096 / 3, 4096}, {997.3, 65536}, {6123.4, 8192}};
    for (const char* window : {"RectWin", "FlatTopWin", "Hann", "BlackmanHarris", "Hamming", "Kaiser2"}) {
        for (const Case& c : cases) {
            zvtest::Analysis a(ZV_STYPE_AMS, c.point, WindowFromName(window));
            // The frame is two Points long. The tone is given as 48000 / f samples per cycle, so
            // 997.3 Hz is about 48.13 samples per cycle.
            const auto frame = zvtest::Frame16(zvtest::Sine16(2 * static_cast<std::size_t>(c.point),
                                                              48000.0 / c.f, 20000.0, 0.4));
            a.Run(*frame);
            const CSARecorder::Readout* r = a.Readout();
            ASSERT_NE(r, nullptr);
            const double bin = 48000.0 / c.point;
            // values[0] is the peak frequency and values[1] the bin width. At 4096 points the
            // allowed error is 1.171875 Hz.
            EXPECT_NEAR(r->values[0], c.f, bin / 10) << window << " at " << c.f << " Hz, " << c.point;
            EXPECT_DOUBLE_EQ(r->values[1], bin) << window;
        }
    }
}

TEST(Readout, PeakFrequencyIsPrintedToATenthOfTheBinWidth)
{
    struct Case {
        double bin;
        const char* text;
    };
    // The digits follow a tenth of the bin. 1.17 Hz gives no decimals ("997"). 0.073 Hz gives two,
    // 0.0092 Hz gives three and 0.29 Hz gives one. The 200 Hz bin again prints none.
    const Case cases[] = {{11.71875, "997"}, {0.732421875, "997.03"}, {0.0915527, "997.031"},
                          {200.0, "997"}, {2.9296875, "997.0"}};
    for (const Case& c : cases) {
        // The expected text fills the format with 0.0 and replaces "0.00" with the case's digits.
        // This relies on the format printing 0.0 as "0.00", so only the digits of the number are
        // under test.
        const QString expected = QString::asprintf(ReadoutEnglishFormat(ZV_STYPE_AMS), 0.0)
                                     .replace(QStringLiteral("0.00"), QString::fromLatin1(c.text));
        EXPECT_EQ(FormatReadout(ZV_STYPE_AMS, 997.0312, c.bin, 0).toStdString(), expected.toStdString())
            << c.bin;
    }
}

} // namespace
