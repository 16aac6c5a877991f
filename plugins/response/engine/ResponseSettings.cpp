/*
 * Loads and stores the response instrument's settings in one section of the profile store,
 * range-checking every number as it is read, and keeps the last result in a text file.
 * ReadResponseSettings and WriteResponseSettings use the same keys. Sweep turns the stored values
 * into the sweep played at a given rate. The capture helpers read the capturer's own section
 * instead.
 */
#include "ResponseSettings.h"

#include "ProfileApp.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace {
const QString kSection = QString::fromLatin1(ZV_KEY_RESPONSE);

// A stored double that is not finite or lies outside lo to hi yields the default: an F2 stored as
// 500000 reads back as 0.
double ReadIn(const char* key, double def, double lo, double hi)
{
    const double v = ReadProfileDouble(kSection, QString::fromLatin1(key), def);
    return std::isfinite(v) && v >= lo && v <= hi ? v : def;
}

// Valid choices are indices 0 to count-1; with count 2, a stored 2 or -1 gives the default.
int ReadChoice(const char* key, int def, int count)
{
    const int v = ProfileOwner()->GetProfileInt(kSection, QString::fromLatin1(key), def);
    return v >= 0 && v < count ? v : def;
}
} // namespace

stSweepShape stResponseSettings::Sweep(std::uint32_t rate) const
{
    stSweepShape s;
    s.dwRate = rate;
    // A positive F2 is capped at half the rate, and 0 picks the rate's default: at 48000 Hz an F2
    // of 30000 becomes 24000, and 0 at 44100 Hz becomes min(20000, 19845) = 19845.
    s.dF2 = dF2 > 0.0 ? std::min(dF2, 0.5 * rate) : DefaultSweepF2(rate);
    s.dF1 = dF1;
    s.dSeconds = dSeconds;
    s.dLevelDb = dLevelDb;
    // The tail is not stored, so every sweep built here gets one second of silence after it.
    s.dTailSeconds = 1.0;
    return s;
}

stResponseSettings ReadResponseSettings()
{
    stResponseSettings s;
    s.dF1 = ReadIn("F1", 20.0, 1.0, 20000.0);
    s.dF2 = ReadIn("F2", 0.0, 0.0, 384000.0);
    // An F2 too close to F1 falls back to 0, the per-rate default, rather than giving a shape that
    // CheckSweepShape would refuse.
    if (s.dF2 > 0.0 && s.dF2 < kMinimumSweepRatio * s.dF1)
        s.dF2 = 0.0;
    s.dSeconds = ReadIn("Length", 5.0, 1.0, 30.0);
    const double level = ReadProfileDouble(kSection, QStringLiteral("Level"), -12.0);
    // Unlike the other numbers, an out-of-range level is clamped rather than reset: -55 reads as
    // -40, and +3 reads as 0.
    s.dLevelDb = std::isfinite(level) ? std::clamp(level, -40.0, 0.0) : -12.0;
    s.nReference = ReadChoice("Reference", 0, 2);
    s.nChannel = ReadChoice("Channel", 0, 2);
    const int smoothing = ProfileOwner()->GetProfileInt(kSection, QStringLiteral("Smoothing"), 0);
    // Smoothing must match a listed value exactly; a stored 10 becomes 0, meaning none.
    s.nSmoothing = std::find(std::begin(kSmoothingChoices), std::end(kSmoothingChoices), smoothing) !=
                           std::end(kSmoothingChoices)
                       ? smoothing
                       : 0;
    s.nView = ReadChoice("View", RV_MAGNITUDE, RV_COUNT);
    s.strOutput = ProfileOwner()->GetProfileString(kSection, QStringLiteral("Output"), QString());
    return s;
}

void WriteResponseSettings(const stResponseSettings& s)
{
    WriteProfileDouble(kSection, QStringLiteral("F1"), s.dF1);
    WriteProfileDouble(kSection, QStringLiteral("F2"), s.dF2);
    WriteProfileDouble(kSection, QStringLiteral("Length"), s.dSeconds);
    WriteProfileDouble(kSection, QStringLiteral("Level"), s.dLevelDb);
    CProfileApp* p = ProfileOwner();
    p->WriteProfileInt(kSection, QStringLiteral("Reference"), s.nReference);
    p->WriteProfileInt(kSection, QStringLiteral("Channel"), s.nChannel);
    p->WriteProfileInt(kSection, QStringLiteral("Smoothing"), s.nSmoothing);
    p->WriteProfileInt(kSection, QStringLiteral("View"), s.nView);
    p->WriteProfileString(kSection, QStringLiteral("Output"), s.strOutput);
}

void ResetResponseSettings()
{
    // The default-constructed struct carries the defaults, so this writes them over every key that
    // WriteResponseSettings stores.
    WriteResponseSettings(stResponseSettings());
}

std::uint32_t CaptureRateSetting()
{
    // The capturer's own default when the key is missing.
    const int rate = ProfileOwner()->GetProfileInt(QStringLiteral("AudioCapturer"), QStringLiteral("SamplesPerSec"), 44100);
    // Rates outside 8000 to 768000 Hz, the span CheckSweepShape accepts, fall back to 44100.
    return rate >= 8000 && rate <= 768000 ? static_cast<std::uint32_t>(rate) : 44100u;
}

QString CaptureDeviceSetting()
{
    return ProfileOwner()->GetProfileString(QStringLiteral("AudioCapturer"), QStringLiteral("Device"), QString());
}

QString LastResultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Halvercorn/ZentaviaResponse.txt");
}

bool SaveLastResult(const stResponseResult& r, const QString& path)
{
    // The folder is created first so the first save works in a fresh profile; QSaveFile writes to
    // a temporary file, and only commit replaces the target.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const std::string text = ResultText(r);
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool LoadLastResult(stResponseResult& r, const QString& path)
{
    QFile file(path);
    // A result is a few megabytes at most; anything far larger is not ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return false;
    const QByteArray data = file.readAll();
    return ParseResultText(std::string(data.constData(), static_cast<std::size_t>(data.size())), r);
}
