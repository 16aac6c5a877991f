// The transform's plans: shared by threads while the planner thread replaces
// them, kept in a wisdom file for the next start, and damaged or foreign wisdom
// files ignored. Each test starts as a fresh process would (every plan and all
// wisdom forgotten) with its wisdom file in a temporary folder, and counts the
// plans made from there.
#include "Fft.h"
#include "FftPlans.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <latch>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using cd = std::complex<double>;

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream all;
    all << f.rdbuf();
    return all.str();
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A cosine of `cycles` periods in n points: its forward transform is n/2 at
// bins cycles and n - cycles, 0 elsewhere.
std::vector<double> Cosine(std::size_t n, std::size_t cycles)
{
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = std::cos(2 * std::numbers::pi * static_cast<double>(cycles * i % n) / n);
    return x;
}

// Largest deviation of a transform of Cosine(n, cycles) from its known bins.
double CosineError(std::size_t n, std::size_t cycles, const std::vector<double>& re,
                   const std::vector<double>& im)
{
    double worst = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const double want = (k == cycles || k == n - cycles) ? n / 2.0 : 0.0;
        worst = std::max(worst, std::abs(cd(re[k] - want, im[k])));
    }
    return worst;
}

// e^(-2 pi i cycles j / n): the forward kernel e^(+...) turns it into n at bin
// `cycles` alone, so a wrong sign shows at bin n - cycles.
void Phasor(std::size_t n, std::size_t cycles, std::vector<double>& re, std::vector<double>& im)
{
    re.resize(n);
    im.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        const double a = -2 * std::numbers::pi * static_cast<double>(cycles * j % n) / n;
        re[j] = std::cos(a);
        im[j] = std::sin(a);
    }
}

class FftPlans : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_wisdom = m_dir.filePath(QStringLiteral("cache/fftw-wisdom")).toStdString();
        FftWaitForPlanner();
        FftForgetPlans();
        FftSetWisdomFile(m_wisdom);
        m_base = FftPlanCounts();
    }

    // The plans made since the test began.
    CFftPlanCounts Made() const
    {
        const CFftPlanCounts now = FftPlanCounts();
        CFftPlanCounts d;
        d.fromWisdom = now.fromWisdom - m_base.fromWisdom;
        d.estimated = now.estimated - m_base.estimated;
        d.measured = now.measured - m_base.measured;
        d.replaced = now.replaced - m_base.replaced;
        d.wisdomWrites = now.wisdomWrites - m_base.wisdomWrites;
        d.childRuns = now.childRuns - m_base.childRuns;
        d.childFailures = now.childFailures - m_base.childFailures;
        return d;
    }

    // One real and one complex transform of n points, checked against their
    // known bins. The wisdom tests use small sizes: their measuring ends well
    // within the planner's time limit even on a busy machine, so their wisdom is
    // always kept.
    static void TransformAndCheck(std::size_t n)
    {
        const auto x = Cosine(n, 3);
        std::vector<double> re(n), im(n);
        ASSERT_EQ(fft_double(static_cast<unsigned>(n), 0, x.data(), nullptr, re.data(), im.data()), 1);
        EXPECT_LT(CosineError(n, 3, re, im), 1e-9 * n) << n;
        std::vector<double> pr, pi;
        Phasor(n, 5, pr, pi);
        ASSERT_EQ(fft_double(static_cast<unsigned>(n), 0, pr.data(), pi.data(), re.data(), im.data()), 1);
        for (std::size_t k = 0; k < n; ++k) {
            EXPECT_NEAR(re[k], k == 5 ? double(n) : 0.0, 1e-9 * n) << n << " k=" << k;
            EXPECT_NEAR(im[k], 0.0, 1e-9 * n) << n << " k=" << k;
        }
    }

    // Makes a good wisdom file for n points (both kinds) and starts afresh.
    void MakeWisdom(std::size_t n)
    {
        TransformAndCheck(n);
        FftWaitForPlanner();
        ASSERT_GE(Made().wisdomWrites, 1u);
        FftForgetPlans();
    }

    QTemporaryDir m_dir;
    std::string m_wisdom;
    CFftPlanCounts m_base;
};

TEST_F(FftPlans, SecondStartTakesEveryPlanFromTheWisdom)
{
    EXPECT_EQ(FftWisdomFile(), m_wisdom);
    TransformAndCheck(32);
    EXPECT_EQ(FftWisdomState(), EFftWisdom::None) << "no file yet";
    EXPECT_EQ(Made().estimated, 2u) << "a quick plan per kind while measuring";
    FftWaitForPlanner();
    const CFftPlanCounts first = Made();
    EXPECT_EQ(first.measured, 2u);
    EXPECT_EQ(first.replaced, 2u) << "up to 65536 points the measured plan is used";
    EXPECT_GE(first.wisdomWrites, 1u);

    FftForgetPlans();
    TransformAndCheck(32);
    EXPECT_EQ(FftWisdomState(), EFftWisdom::Loaded);
    const CFftPlanCounts second = Made();
    EXPECT_EQ(second.fromWisdom - first.fromWisdom, 2u);
    EXPECT_EQ(second.estimated, first.estimated) << "no quick plan: nothing to measure";
    FftWaitForPlanner();
    EXPECT_EQ(Made().measured, first.measured);
}

// Files that are not this machine's wisdom: the transform is still right, the
// file is ignored (a quick plan serves) and replaced by good wisdom.
struct BadWisdom {
    const char* name;
    EFftWisdom state;
    std::string (*make)(const std::string& good);
};

class FftBadWisdom : public FftPlans, public testing::WithParamInterface<BadWisdom> {};

std::string ReplaceLine(const std::string& good, int line, const std::string& with)
{
    std::size_t begin = 0;
    for (int i = 0; i < line; ++i)
        begin = good.find('\n', begin) + 1;
    const std::size_t end = good.find('\n', begin);
    return good.substr(0, begin) + with + good.substr(end);
}

TEST_P(FftBadWisdom, IsIgnoredAndReplaced)
{
    MakeWisdom(32);
    const std::string good = ReadFile(m_wisdom);
    ASSERT_GT(good.size(), 100u);
    WriteFile(m_wisdom, GetParam().make(good));
    const CFftPlanCounts before = Made();

    TransformAndCheck(32);
    EXPECT_EQ(FftWisdomState(), GetParam().state);
    EXPECT_EQ(Made().fromWisdom, before.fromWisdom);
    EXPECT_EQ(Made().estimated - before.estimated, 2u);

    FftWaitForPlanner();
    FftForgetPlans();
    TransformAndCheck(32);
    EXPECT_EQ(FftWisdomState(), EFftWisdom::Loaded) << "the planner thread wrote good wisdom";
}

INSTANTIATE_TEST_SUITE_P(
    Files, FftBadWisdom,
    testing::Values(
        BadWisdom{"Garbage", EFftWisdom::Damaged,
                  [](const std::string&) { return std::string("\x7f" "ELF garbage, not wisdom\n"); }},
        BadWisdom{"Empty", EFftWisdom::Damaged, [](const std::string&) { return std::string(); }},
        BadWisdom{"CutInHalf", EFftWisdom::Damaged,
                  [](const std::string& good) { return good.substr(0, good.size() / 2); }},
        BadWisdom{"HeaderOnly", EFftWisdom::Damaged,
                  [](const std::string& good) { return good.substr(0, good.find('\n') + 1); }},
        BadWisdom{"WisdomGarbled", EFftWisdom::Damaged,
                  [](const std::string& good) {
                      std::string s = good;
                      for (std::size_t i = s.size() / 2; i < s.size() / 2 + 40 && i < s.size(); ++i)
                          s[i] = s[i] == '#' ? 'x' : '#';
                      return s;
                  }},
        BadWisdom{"OtherProcessor", EFftWisdom::Foreign,
                  [](const std::string& good) {
                      return ReplaceLine(good, 2, "cpu GenuineIntel / Some Other Processor / 0123456789abcdef");
                  }},
        BadWisdom{"OtherFftw", EFftWisdom::Foreign,
                  [](const std::string& good) { return ReplaceLine(good, 1, "fftw fftw-3.3.8-sse2"); }}),
    [](const testing::TestParamInfo<BadWisdom>& info) { return std::string(info.param.name); });

TEST_F(FftPlans, UnwritableWisdomFolderLeavesTheTransformWorking)
{
    // A file where the folder should be: no wisdom can be written.
    WriteFile(m_dir.filePath(QStringLiteral("cache")).toStdString(), "a file, not a folder");
    TransformAndCheck(128);
    FftWaitForPlanner();
    EXPECT_EQ(Made().wisdomWrites, 0u);
    EXPECT_EQ(Made().replaced, 2u);
    TransformAndCheck(128);
}

// Threads share the plans of several sizes while the planner thread measures
// them and replaces the quick plans under their feet; every result must stay
// right, and the thread sanitizer sees every hand-over.
TEST_F(FftPlans, ThreadsShareThePlansWhileTheyAreReplaced)
{
    const std::size_t sizes[] = {64, 256, 1024, 4096};
    constexpr int kThreads = 4;
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<long> runs{0};
    std::latch start(kThreads), allSizesSeen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (std::size_t round = 0; !stop.load() || round < 8; ++round) {
                const std::size_t n = sizes[(round + static_cast<std::size_t>(t)) % 4];
                const auto x = Cosine(n, 7);
                std::vector<double> re(n), im(n), pr, pi;
                fft_double(static_cast<unsigned>(n), 0, x.data(), nullptr, re.data(), im.data());
                if (CosineError(n, 7, re, im) > 1e-9 * n)
                    wrong.fetch_add(1);
                Phasor(n, 7, pr, pi);
                fft_double(static_cast<unsigned>(n), 1, pr.data(), pi.data(), re.data(), im.data());
                // The inverse kernel e^(-...) / n sees the phasor as 1 at bin n - 7.
                for (std::size_t k = 0; k < n; ++k) {
                    if (std::abs(cd(re[k] - (k == n - 7 ? 1.0 : 0.0), im[k])) > 1e-12 * n)
                        wrong.fetch_add(1);
                }
                runs.fetch_add(1);
                if (round == 3)
                    allSizesSeen.count_down();
            }
        });
    }
    // Once every thread has met every size, all quick plans exist and the
    // planner thread has them all to measure; the threads go on using the
    // plans until it has replaced every one.
    allSizesSeen.wait();
    FftWaitForPlanner();
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(runs.load(), 32);
    EXPECT_EQ(Made().estimated, 8u) << "one plan per size and kind, shared";
    EXPECT_EQ(Made().replaced, 8u);
}

// The large sizes are measured by the helper program in a process of its own;
// this process goes on with its quick plan meanwhile. 131072 points is the
// smallest size the helper measures.
class FftLargeSizes : public FftPlans {
protected:
    static constexpr std::size_t kLarge = 131072;

    void SetUp() override
    {
        FftPlans::SetUp();
        FftSetPlannerHelper(ZV_FFT_PLANNER_PATH);
    }
    void TearDown() override
    {
        FftWaitForPlanner();
        FftSetPlannerHelper(std::string());
    }

    // A real transform of kLarge points, checked against its known bins.
    static void LargeTransformAndCheck()
    {
        const auto x = Cosine(kLarge, 11);
        std::vector<double> re(kLarge), im(kLarge);
        ASSERT_EQ(fft_double(static_cast<unsigned>(kLarge), 0, x.data(), nullptr, re.data(), im.data()), 1);
        EXPECT_LT(CosineError(kLarge, 11, re, im), 1e-9 * kLarge);
    }

    // Files in the wisdom's folder other than the wisdom and its lock files:
    // temporary files left behind.
    QStringList Leftovers() const
    {
        QStringList names = QDir(m_dir.filePath(QStringLiteral("cache"))).entryList(QDir::Files);
        names.removeAll(QStringLiteral("fftw-wisdom"));
        names.removeAll(QStringLiteral("fftw-wisdom.lock"));
        names.removeAll(QStringLiteral("fftw-wisdom.measuring"));
        return names;
    }
};

TEST_F(FftLargeSizes, MeasuresIntoTheWisdomFileWhichIsReplacedWhole)
{
    ASSERT_EQ(FftPlannerHelper(), ZV_FFT_PLANNER_PATH);
    MakeWisdom(32);
    m_base = FftPlanCounts();
    const std::string old = ReadFile(m_wisdom);
    // A reader that opened the old file keeps reading the old file whole: the
    // new one takes its place by a rename, never by writing into it.
    const int reader = ::open(m_wisdom.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    struct stat before {};
    ASSERT_EQ(::fstat(reader, &before), 0);

    LargeTransformAndCheck();
    EXPECT_EQ(Made().estimated, 1u) << "a quick plan serves while the helper measures";
    FftWaitForPlanner();
    EXPECT_EQ(Made().childRuns, 1u);
    EXPECT_EQ(Made().childFailures, 0u);
    EXPECT_EQ(Made().measured, 1u) << "the measured plan is taken from the file";
    LargeTransformAndCheck();

    std::string seen(old.size() + 16, '\0');
    const ssize_t got = ::pread(reader, seen.data(), seen.size(), 0);
    ::close(reader);
    ASSERT_GE(got, 0);
    seen.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(seen, old);
    struct stat after {};
    ASSERT_EQ(::stat(m_wisdom.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();

    // The next start plans nothing: the small sizes this process wrote and the
    // large one the helper wrote are all in the file.
    FftForgetPlans();
    const CFftPlanCounts made = Made();
    TransformAndCheck(32);
    LargeTransformAndCheck();
    EXPECT_EQ(FftWisdomState(), EFftWisdom::Loaded);
    EXPECT_EQ(Made().fromWisdom - made.fromWisdom, 3u);
    EXPECT_EQ(Made().estimated, made.estimated);
    FftWaitForPlanner();
    EXPECT_EQ(Made().childRuns, 1u);
}

TEST_F(FftLargeSizes, KilledHelperLeavesTheFileAndTheQuickPlan)
{
    MakeWisdom(32);
    m_base = FftPlanCounts();
    const std::string old = ReadFile(m_wisdom);
    LargeTransformAndCheck();
    const int child = FftWaitForPlannerChild();
    ASSERT_GT(child, 0);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    FftWaitForPlanner();
    EXPECT_EQ(Made().childFailures, 1u);
    EXPECT_EQ(Made().measured, 0u);
    EXPECT_EQ(Made().replaced, 0u);
    LargeTransformAndCheck();   // on the quick plan
    EXPECT_EQ(ReadFile(m_wisdom), old);
    EXPECT_TRUE(Leftovers().isEmpty()) << Leftovers().join(QLatin1Char(' ')).toStdString();

    FftForgetPlans();
    const CFftPlanCounts made = Made();
    TransformAndCheck(32);
    EXPECT_EQ(FftWisdomState(), EFftWisdom::Loaded);
    EXPECT_EQ(Made().fromWisdom - made.fromWisdom, 2u);
}

// The helper takes no plan from a damaged file and replaces it with good
// wisdom; a helper that cannot write leaves the quick plan in use.
TEST_F(FftLargeSizes, IgnoresADamagedFile)
{
    MakeWisdom(32);
    m_base = FftPlanCounts();
    const std::string good = ReadFile(m_wisdom);
    WriteFile(m_wisdom, good.substr(0, good.size() / 2));
    LargeTransformAndCheck();
    EXPECT_EQ(FftWisdomState(), EFftWisdom::Damaged);
    FftWaitForPlanner();
    EXPECT_EQ(Made().childFailures, 0u);
    EXPECT_EQ(Made().measured, 1u);

    FftForgetPlans();
    const CFftPlanCounts made = Made();
    LargeTransformAndCheck();
    EXPECT_EQ(FftWisdomState(), EFftWisdom::Loaded);
    EXPECT_EQ(Made().fromWisdom - made.fromWisdom, 1u);
    EXPECT_EQ(Made().estimated, made.estimated);
}

TEST_F(FftLargeSizes, UnwritableFileLeavesTheQuickPlan)
{
    WriteFile(m_dir.filePath(QStringLiteral("cache")).toStdString(), "a file, not a folder");
    LargeTransformAndCheck();
    FftWaitForPlanner();
    EXPECT_EQ(Made().childRuns, 1u);
    EXPECT_EQ(Made().childFailures, 1u);
    EXPECT_EQ(Made().replaced, 0u);
    LargeTransformAndCheck();
}

// The real-input block gives the conjugates of fft_double's bins and keeps its
// input; the sizes are checked against the defining sum.
class FftRealBlock : public testing::TestWithParam<std::size_t> {};

TEST_P(FftRealBlock, BinsAreTheConjugatesOfTheForwardTransform)
{
    const std::size_t n = GetParam();
    CFftRealBlock block;
    block.Resize(n);
    std::vector<double> x(n);
    std::uint32_t seed = static_cast<std::uint32_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        x[i] = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        block.Input()[i] = x[i];
    }
    block.Transform();
    for (std::size_t k = 0; k <= n / 2; ++k) {
        cd sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double a = 2 * std::numbers::pi * static_cast<double>(k * j % n) / n;
            sum += x[j] * cd(std::cos(a), std::sin(a));
        }
        EXPECT_NEAR(block.Bins()[2 * k], sum.real(), 1e-12 * n) << "k=" << k;
        EXPECT_NEAR(block.Bins()[2 * k + 1], -sum.imag(), 1e-12 * n) << "k=" << k;
    }
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(block.Input()[i], x[i]) << "input kept";
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftRealBlock, testing::Values(2, 4, 8, 32, 256));

TEST(FftRealBlockSize, NotAPowerOfTwoIsRefused)
{
    CFftRealBlock block;
    EXPECT_THROW(block.Resize(12), std::invalid_argument);
    EXPECT_THROW(block.Resize(1), std::invalid_argument);
    EXPECT_EQ(block.Size(), 0u);
}

} // namespace
