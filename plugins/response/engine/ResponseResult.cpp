/*
 * Serialises a result to a versioned text and back, formats the command-line readout line, and
 * interpolates the magnitude from the table. ResultText writes the header fields in a fixed order,
 * then the points as nine numbers per line, then the impulse one sample per line, then an optional
 * latency line and "end". ParseResultText reads the same order word by word, checks each keyword,
 * and copies into `out` only after reading "end". Doubles are written with %.17g so they come back
 * exactly, and impulse samples with %.9g, which is enough for a float.
 */
#include "ResponseResult.h"

#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

// "nan" where a value does not exist, so every row keeps its nine columns.
void Put(std::string& line, double v, const char* format)
{
    // 48 characters hold any double printed with %.17g, whose longest form is about 24 characters.
    char text[48];
    if (std::isfinite(v))
        std::snprintf(text, sizeof text, format, v);
    else
        std::snprintf(text, sizeof text, "nan");
    line += text;
}

bool ReadNumber(std::istringstream& in, double& v)
{
    std::string word;
    if (!(in >> word))
        return false;
    // Put writes "nan" for every non-finite value, so infinities also come back as NaN.
    if (word == "nan") {
        v = std::nan("");
        return true;
    }
    char* end = nullptr;
    v = std::strtod(word.c_str(), &end);
    // The word counts only when strtod consumed all of it: "1.5x" is refused, not read as 1.5.
    return end != word.c_str() && !*end;
}

} // namespace

std::string ReadoutLine(const stResponseResult& r)
{
    char text[160];
    std::snprintf(text, sizeof text, "channel=%c delay_samples=%lld delay_ms=%.3f ir_snr_db=%.1f", r.cChannel,
                  r.llDelaySamples, r.dDelayMs, r.dSnrDb);
    return text;
}

std::string ResultText(const stResponseResult& r)
{
    std::string t;
    char line[256];
    std::snprintf(line, sizeof line, "ZentaviaResponse 1\nchannel %c\nrate %u\nband %.17g %.17g\nsmoothing %d\n",
                  r.cChannel, r.dwRate, r.dF1, r.dF2, r.nSmoothing);
    t += line;
    std::snprintf(line, sizeof line, "delay %lld %.17g\nsnr %.17g\nlevel1k ", r.llDelaySamples, r.dDelayMs, r.dSnrDb);
    t += line;
    Put(t, r.dLevel1kDb, "%.17g");
    std::snprintf(line, sizeof line, "\npoints %zu\n", r.points.size());
    t += line;
    for (const stResponsePoint& p : r.points) {
        std::string row;
        for (double v : {p.dFrequency, p.dMagnitudeDb, p.dPhaseDeg, p.dGroupDelayMs, p.dThdDb, p.dHarmonicDb[0],
                         p.dHarmonicDb[1], p.dHarmonicDb[2], p.dHarmonicDb[3]}) {
            Put(row, v, "%.17g");
            row += ' ';
        }
        // Turns the last separator into the line's end, so each row has exactly nine
        // space-separated values.
        row.back() = '\n';
        t += row;
    }
    std::snprintf(line, sizeof line, "impulse %lld %zu\n", r.llImpulseStart, r.impulse.size());
    t += line;
    for (float v : r.impulse) {
        std::snprintf(line, sizeof line, "%.9g\n", static_cast<double>(v));
        t += line;
    }
    // The line is written only for false. A file without it parses with the default true, which
    // keeps older files meaning latency.
    if (!r.bDelayIsLatency)
        t += "latency no\n";
    t += "end\n";
    return t;
}

bool ParseResultText(const std::string& text, stResponseResult& out)
{
    std::istringstream in(text);
    std::string word;
    int version = 0;
    if (!(in >> word >> version) || word != "ZentaviaResponse" || version != 1)
        return false;
    stResponseResult r;
    double v = 0;
    std::size_t count = 0;
    // Only channels A and B are accepted.
    if (!(in >> word >> r.cChannel) || word != "channel" || (r.cChannel != 'A' && r.cChannel != 'B'))
        return false;
    if (!(in >> word >> r.dwRate) || word != "rate" || r.dwRate == 0)
        return false;
    if (!(in >> word) || word != "band" || !ReadNumber(in, r.dF1) || !ReadNumber(in, r.dF2))
        return false;
    if (!(in >> word >> r.nSmoothing) || word != "smoothing")
        return false;
    if (!(in >> word >> r.llDelaySamples) || word != "delay" || !ReadNumber(in, r.dDelayMs))
        return false;
    if (!(in >> word) || word != "snr" || !ReadNumber(in, r.dSnrDb))
        return false;
    if (!(in >> word) || word != "level1k" || !ReadNumber(in, r.dLevel1kDb))
        return false;
    // Caps the count before resize, so a garbled number cannot ask for a huge allocation. The
    // impulse uses the same guard at 50,000,000 samples.
    if (!(in >> word >> count) || word != "points" || count > 100000)
        return false;
    r.points.resize(count);
    for (stResponsePoint& p : r.points) {
        double* fields[] = {&p.dFrequency, &p.dMagnitudeDb, &p.dPhaseDeg, &p.dGroupDelayMs, &p.dThdDb,
                            &p.dHarmonicDb[0], &p.dHarmonicDb[1], &p.dHarmonicDb[2], &p.dHarmonicDb[3]};
        for (double* f : fields)
            if (!ReadNumber(in, *f))
                return false;
    }
    if (!(in >> word >> r.llImpulseStart >> count) || word != "impulse" || count > 50000000)
        return false;
    r.impulse.resize(count);
    for (float& f : r.impulse) {
        if (!ReadNumber(in, v))
            return false;
        f = static_cast<float>(v);
    }
    if (!(in >> word))
        return false;
    // Optional lines before the end; a file without them is an older one.
    if (word == "latency") {
        std::string value;
        if (!(in >> value) || (value != "no" && value != "yes"))
            return false;
        r.bDelayIsLatency = value == "yes";
        if (!(in >> word))
            return false;
    }
    if (word != "end")
        return false;
    out = std::move(r);
    return true;
}

double MagnitudeAt(const stResponseResult& r, double f)
{
    const auto& p = r.points;
    // The comparisons are negated so that a NaN frequency also returns NaN.
    if (p.empty() || !(f >= p.front().dFrequency) || !(f <= p.back().dFrequency))
        return std::nan("");
    for (std::size_t i = 1; i < p.size(); ++i) {
        if (f <= p[i].dFrequency) {
            // Interpolates linearly in log frequency. Example: 1000 Hz at 0 dB and 2000 Hz at -6
            // dB give u ≈ 0.5 at 1414 Hz, so about -3 dB.
            const double u = std::log(f / p[i - 1].dFrequency) / std::log(p[i].dFrequency / p[i - 1].dFrequency);
            return p[i - 1].dMagnitudeDb + u * (p[i].dMagnitudeDb - p[i - 1].dMagnitudeDb);
        }
    }
    // Reached only with a one-point table and f equal to its frequency, since otherwise the loop
    // returns.
    return p.back().dMagnitudeDb;
}
