// Radix-2 decimation in time over separate real and imaginary arrays.
//
// A real input of N points is transformed as a complex sequence of N/2 points
// (even samples real, odd samples imaginary) and unpacked afterwards. The
// bit-reversed load goes through small square tiles so that every cache line of
// the source and of the destination is touched once. The butterflies run depth
// first: each part of a block is finished before the stages that join them, so
// the work stays in the caches until the blocks outgrow them, and two stages go
// in one pass over the data where they can. Only the forward kernel is coded;
// the inverse conjugates on the way in and on the way out.
#include "Fft.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

namespace {

// Where the toolchain can build for another processor, the butterflies get a
// wide-vector version beside the baseline one; the running processor picks one
// at first use (not through the loader's resolver, which runs before a
// sanitizer's run-time is ready).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define ZV_WIDE_VARIANT 1
#define ZV_KERNEL_BODY inline __attribute__((always_inline))
#else
#define ZV_WIDE_VARIANT 0
#define ZV_KERNEL_BODY inline
#endif

constexpr int kMaxLevels = 32;

// Stage table of level s: cos and sin of pi j / 2^s for j < 2^s, that is the
// twiddles e^(+i pi j / m) of the stage that joins halves of m = 2^s points.
struct StageTable {
    std::unique_ptr<double[]> c;
    std::unique_ptr<double[]> s;
};

StageTable g_stage[kMaxLevels];
std::once_flag g_stageOnce[kMaxLevels];

const StageTable& Stage(int level)
{
    std::call_once(g_stageOnce[level], [level] {
        const std::size_t m = std::size_t(1) << level;
        std::unique_ptr<double[]> c(new double[m]);
        std::unique_ptr<double[]> s(new double[m]);
        // Each twiddle from its own angle: no recurrence, no drift.
        for (std::size_t j = 0; j < m; ++j) {
            const double a = std::numbers::pi * static_cast<double>(j) / static_cast<double>(m);
            c[j] = std::cos(a);
            s[j] = std::sin(a);
        }
        // The quarter turn exactly, so the middle bin of the real unpacking
        // comes out the same from both of its formulas.
        if (m >= 2) {
            c[m / 2] = 0.0;
            s[m / 2] = 1.0;
        }
        g_stage[level].c = std::move(c);
        g_stage[level].s = std::move(s);
    });
    return g_stage[level];
}

int Log2(std::size_t n)
{
    int l = 0;
    while ((std::size_t(1) << l) < n)
        ++l;
    return l;
}

std::size_t Reverse(std::size_t x, int bits)
{
    std::size_t r = 0;
    for (int i = 0; i < bits; ++i) {
        r = (r << 1) | (x & 1);
        x >>= 1;
    }
    return r;
}

// Reads element i of the source as a complex value. Real input: the pair of
// samples 2i and 2i + 1. Complex input: re[i] and im[i] (im may be null).
struct Source {
    const double* re;
    const double* im;
    bool packedReal;
    double imSign;   // -1 conjugates on the way in
    void Get(std::size_t i, double& r, double& m) const
    {
        if (packedReal) {
            r = re[2 * i];
            m = imSign * re[2 * i + 1];
        } else {
            r = re[i];
            m = im ? imSign * im[i] : 0.0;
        }
    }
};

// out[rev(i)] = src(i) for i < M = 2^bits.
void BitReverseLoad(const Source& src, double* outRe, double* outIm, int bits)
{
    const std::size_t M = std::size_t(1) << bits;
    constexpr int h = 5;
    constexpr std::size_t T = std::size_t(1) << h;
    if (bits < 2 * h) {
        for (std::size_t i = 0; i < M; ++i) {
            const std::size_t r = Reverse(i, bits);
            src.Get(i, outRe[r], outIm[r]);
        }
        return;
    }
    std::size_t revT[T];
    for (std::size_t a = 0; a < T; ++a)
        revT[a] = Reverse(a, h);
    alignas(64) double bufRe[T][T];
    alignas(64) double bufIm[T][T];
    const int mid = bits - 2 * h;
    const std::size_t nMid = std::size_t(1) << mid;
    const int hiShift = bits - h;
    for (std::size_t b = 0; b < nMid; ++b) {
        const std::size_t rb = Reverse(b, mid);
        for (std::size_t a = 0; a < T; ++a) {
            const std::size_t base = (a << hiShift) | (b << h);
            for (std::size_t c = 0; c < T; ++c)
                src.Get(base + c, bufRe[a][c], bufIm[a][c]);
        }
        for (std::size_t c = 0; c < T; ++c) {
            const std::size_t base = (revT[c] << hiShift) | (rb << h);
            double* __restrict dr = outRe + base;
            double* __restrict di = outIm + base;
            for (std::size_t a2 = 0; a2 < T; ++a2) {
                dr[a2] = bufRe[revT[a2]][c];
                di[a2] = bufIm[revT[a2]][c];
            }
        }
    }
}

// Joins the halves (r0, i0) and (r1, i1) of m points each. The arrays never
// overlap, which the parameters tell the compiler so it can vectorise.
inline void JoinBlock(double* __restrict r0, double* __restrict i0, double* __restrict r1,
                      double* __restrict i1, const double* __restrict wc,
                      const double* __restrict ws, std::size_t m)
{
    for (std::size_t j = 0; j < m; ++j) {
        const double tr = r1[j] * wc[j] - i1[j] * ws[j];
        const double ti = r1[j] * ws[j] + i1[j] * wc[j];
        r1[j] = r0[j] - tr;
        i1[j] = i0[j] - ti;
        r0[j] += tr;
        i0[j] += ti;
    }
}

// One stage: joins halves of m points in every block of 2m within [0, len).
ZV_KERNEL_BODY void JoinBody(double* re, double* im, std::size_t len, std::size_t m,
                             const double* wc, const double* ws)
{
    for (std::size_t b = 0; b < len; b += 2 * m)
        JoinBlock(re + b, im + b, re + b + m, im + b + m, wc, ws, m);
}

// Two stages in one pass over blocks of 4m: joins quarters of m points into
// halves (twiddles w1 of the stage of m) and the halves into the block
// (twiddles w2 and w3 of the stage of 2m, for the first and second quarter).
inline void JoinTwoBlock(double* __restrict ar, double* __restrict ai, double* __restrict br,
                         double* __restrict bi, double* __restrict cr, double* __restrict ci,
                         double* __restrict dr, double* __restrict di,
                         const double* __restrict w1c, const double* __restrict w1s,
                         const double* __restrict w2c, const double* __restrict w2s,
                         const double* __restrict w3c, const double* __restrict w3s,
                         std::size_t m)
{
    for (std::size_t j = 0; j < m; ++j) {
        const double t1r = br[j] * w1c[j] - bi[j] * w1s[j];
        const double t1i = br[j] * w1s[j] + bi[j] * w1c[j];
        const double t2r = dr[j] * w1c[j] - di[j] * w1s[j];
        const double t2i = dr[j] * w1s[j] + di[j] * w1c[j];
        const double a1r = ar[j] + t1r, a1i = ai[j] + t1i;
        const double b1r = ar[j] - t1r, b1i = ai[j] - t1i;
        const double c1r = cr[j] + t2r, c1i = ci[j] + t2i;
        const double d1r = cr[j] - t2r, d1i = ci[j] - t2i;
        const double t3r = c1r * w2c[j] - c1i * w2s[j];
        const double t3i = c1r * w2s[j] + c1i * w2c[j];
        const double t4r = d1r * w3c[j] - d1i * w3s[j];
        const double t4i = d1r * w3s[j] + d1i * w3c[j];
        ar[j] = a1r + t3r;
        ai[j] = a1i + t3i;
        cr[j] = a1r - t3r;
        ci[j] = a1i - t3i;
        br[j] = b1r + t4r;
        bi[j] = b1i + t4i;
        dr[j] = b1r - t4r;
        di[j] = b1i - t4i;
    }
}

// Stages m and 2m over every block of 4m within [0, len).
ZV_KERNEL_BODY void JoinTwoBody(double* re, double* im, std::size_t len, std::size_t m,
                                const StageTable& s1, const StageTable& s2)
{
    const double* w1c = s1.c.get();
    const double* w1s = s1.s.get();
    const double* w2c = s2.c.get();
    const double* w2s = s2.s.get();
    for (std::size_t b = 0; b < len; b += 4 * m) {
        JoinTwoBlock(re + b, im + b, re + b + m, im + b + m, re + b + 2 * m, im + b + 2 * m,
                     re + b + 3 * m, im + b + 3 * m, w1c, w1s, w2c, w2s, w2c + m, w2s + m, m);
    }
}

// The two kernels in each variant, and the choice between them.
void JoinBase(double* re, double* im, std::size_t len, std::size_t m, const double* wc,
              const double* ws)
{
    JoinBody(re, im, len, m, wc, ws);
}
void JoinTwoBase(double* re, double* im, std::size_t len, std::size_t m, const StageTable& s1,
                 const StageTable& s2)
{
    JoinTwoBody(re, im, len, m, s1, s2);
}
#if ZV_WIDE_VARIANT
__attribute__((target("avx2"))) void JoinWide(double* re, double* im, std::size_t len,
                                              std::size_t m, const double* wc, const double* ws)
{
    JoinBody(re, im, len, m, wc, ws);
}
__attribute__((target("avx2"))) void JoinTwoWide(double* re, double* im, std::size_t len,
                                                 std::size_t m, const StageTable& s1,
                                                 const StageTable& s2)
{
    JoinTwoBody(re, im, len, m, s1, s2);
}
#endif

struct Kernels {
    void (*join)(double*, double*, std::size_t, std::size_t, const double*, const double*);
    void (*joinTwo)(double*, double*, std::size_t, std::size_t, const StageTable&,
                    const StageTable&);
};

const Kernels& PickKernels()
{
    static const Kernels kernels = [] {
#if ZV_WIDE_VARIANT
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx2"))
            return Kernels{&JoinWide, &JoinTwoWide};
#endif
        return Kernels{&JoinBase, &JoinTwoBase};
    }();
    return kernels;
}

void Join(double* re, double* im, std::size_t len, std::size_t m, const double* wc,
          const double* ws)
{
    PickKernels().join(re, im, len, m, wc, ws);
}
void JoinTwo(double* re, double* im, std::size_t len, std::size_t m, const StageTable& s1,
             const StageTable& s2)
{
    PickKernels().joinTwo(re, im, len, m, s1, s2);
}

// The first two stages together, on blocks of 4 (twiddles 1 and i).
void FirstStages(double* re, double* im, std::size_t len)
{
    if (len < 4) {
        if (len == 2) {
            const double r = re[1], m = im[1];
            re[1] = re[0] - r;
            im[1] = im[0] - m;
            re[0] += r;
            im[0] += m;
        }
        return;
    }
    for (std::size_t b = 0; b < len; b += 4) {
        const double ar = re[b] + re[b + 1], ai = im[b] + im[b + 1];
        const double br = re[b] - re[b + 1], bi = im[b] - im[b + 1];
        const double cr = re[b + 2] + re[b + 3], ci = im[b + 2] + im[b + 3];
        const double dr = re[b + 2] - re[b + 3], di = im[b + 2] - im[b + 3];
        // d times e^(+i pi / 2) = i d
        re[b] = ar + cr;
        im[b] = ai + ci;
        re[b + 2] = ar - cr;
        im[b + 2] = ai - ci;
        re[b + 1] = br - di;
        im[b + 1] = bi + dr;
        re[b + 3] = br + di;
        im[b + 3] = bi - dr;
    }
}

// Blocks of up to this many points are finished stage by stage in the L1 cache.
constexpr std::size_t kLeafBlock = 2048;

void Butterflies(double* re, double* im, std::size_t len)
{
    if (len <= kLeafBlock) {
        FirstStages(re, im, len);
        int level = 2;
        std::size_t m = 4;
        for (; 4 * m <= len; m *= 4, level += 2)
            JoinTwo(re, im, len, m, Stage(level), Stage(level + 1));
        if (m < len) {
            const StageTable& t = Stage(level);
            Join(re, im, len, m, t.c.get(), t.s.get());
        }
        return;
    }
    if (len >= 4 * kLeafBlock) {
        const std::size_t quarter = len / 4;
        for (int q = 0; q < 4; ++q)
            Butterflies(re + q * quarter, im + q * quarter, quarter);
        const int level = Log2(quarter);
        JoinTwo(re, im, len, quarter, Stage(level), Stage(level + 1));
        return;
    }
    const std::size_t half = len / 2;
    Butterflies(re, im, half);
    Butterflies(re + half, im + half, half);
    const StageTable& t = Stage(Log2(half));
    Join(re, im, len, half, t.c.get(), t.s.get());
}

bool Overlaps(const void* a, std::size_t aBytes, const void* b, std::size_t bBytes)
{
    const auto pa = reinterpret_cast<std::uintptr_t>(a);
    const auto pb = reinterpret_cast<std::uintptr_t>(b);
    return a && b && pa < pb + bBytes && pb < pa + aBytes;
}

void Transform(std::size_t N, bool inverse, const double* realIn, const double* imagIn,
               double* realOut, double* imagOut)
{
    // Inputs that share memory with the outputs are copied first.
    const std::size_t bytes = N * sizeof(double);
    std::vector<double> keepRe, keepIm;
    if (Overlaps(realIn, bytes, realOut, bytes) || Overlaps(realIn, bytes, imagOut, bytes)) {
        keepRe.assign(realIn, realIn + N);
        realIn = keepRe.data();
    }
    if (Overlaps(imagIn, bytes, realOut, bytes) || Overlaps(imagIn, bytes, imagOut, bytes)) {
        keepIm.assign(imagIn, imagIn + N);
        imagIn = keepIm.data();
    }
    const int bits = Log2(N);
    if (!imagIn) {
        // Real input: N/2 complex points, then unpack. For a real input the
        // inverse kernel gives the conjugate of the forward one.
        const std::size_t M = N / 2;
        BitReverseLoad(Source{realIn, nullptr, true, 1.0}, realOut, imagOut, bits - 1);
        Butterflies(realOut, imagOut, M);
        const double zr = realOut[0], zi = imagOut[0];
        realOut[0] = zr + zi;
        imagOut[0] = 0.0;
        realOut[M] = zr - zi;
        imagOut[M] = 0.0;
        const StageTable& w = Stage(bits - 1);   // e^(+i pi k / M) = e^(+2 pi i k / N)
        for (std::size_t k = 1; k <= M / 2; ++k) {
            const std::size_t mk = M - k;
            const double ar = realOut[k], ai = imagOut[k];
            const double br = realOut[mk], bi = imagOut[mk];
            const double er = 0.5 * (ar + br), ei = 0.5 * (ai - bi);
            const double or_ = 0.5 * (ai + bi), oi = -0.5 * (ar - br);
            const double c = w.c[k], s = w.s[k];
            const double tr = c * or_ - s * oi;
            const double ti = c * oi + s * or_;
            realOut[k] = er + tr;
            imagOut[k] = ei + ti;
            realOut[mk] = er - tr;
            imagOut[mk] = -(ei - ti);
        }
        for (std::size_t k = 1; k < M; ++k) {
            realOut[N - k] = realOut[k];
            imagOut[N - k] = -imagOut[k];
        }
        if (inverse) {
            const double scale = 1.0 / static_cast<double>(N);
            for (std::size_t k = 0; k < N; ++k) {
                realOut[k] *= scale;
                imagOut[k] *= -scale;
            }
        }
        return;
    }
    BitReverseLoad(Source{realIn, imagIn, false, inverse ? -1.0 : 1.0}, realOut, imagOut, bits);
    Butterflies(realOut, imagOut, N);
    if (inverse) {
        const double scale = 1.0 / static_cast<double>(N);
        for (std::size_t k = 0; k < N; ++k) {
            realOut[k] *= scale;
            imagOut[k] *= -scale;
        }
    }
}

bool CheckArguments(unsigned N, const void* realIn, const void* realOut, const void* imagOut)
{
    if (N < 2 || (N & (N - 1)) != 0) {
        std::fprintf(stderr, "Error in fft():  NumSamples=%u is not power of two\n", N);
        return false;
    }
    const char* missing = !realIn ? "RealIn" : !realOut ? "RealOut" : !imagOut ? "ImagOut" : nullptr;
    if (missing) {
        std::fprintf(stderr, "Error in fft_double():  %s == NULL\n", missing);
        return false;
    }
    return true;
}

} // namespace

int fft_double(unsigned N, int inverse, const double* realIn, const double* imagIn,
               double* realOut, double* imagOut)
{
    if (!CheckArguments(N, realIn, realOut, imagOut))
        return 0;
    Transform(N, inverse != 0, realIn, imagIn, realOut, imagOut);
    return 1;
}

int fft_float(unsigned N, int inverse, const float* realIn, const float* imagIn,
              float* realOut, float* imagOut)
{
    if (!CheckArguments(N, realIn, realOut, imagOut))
        return 0;
    std::vector<double> re(realIn, realIn + N), im;
    if (imagIn)
        im.assign(imagIn, imagIn + N);
    std::vector<double> outRe(N), outIm(N);
    Transform(N, inverse != 0, re.data(), imagIn ? im.data() : nullptr, outRe.data(),
              outIm.data());
    for (unsigned k = 0; k < N; ++k) {
        realOut[k] = static_cast<float>(outRe[k]);
        imagOut[k] = static_cast<float>(outIm[k]);
    }
    return 1;
}
