// Developer tool (not run by ctest): the analyzer's page and control panel with
// frames of our own, for looking at them. Writes PNG files into the folder given:
// a two-tone spectrum with linear and logarithmic axes and the level scale, and
// each of the seven analyses on a fitting stereo signal, in each language.
//   analyzer_screenshots OUT_DIR [Eng|Chs|Cht ...]
#include "LumetraApp.h"
#include "SEComboBox.h"
#include "TestFrames.h"
#include "TextTable.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "SAAverage.h"

#include <chrono>
#include <string>
#include <cstdio>
#include <thread>

namespace {
using namespace zvtest;

// Stereo signals of 0.1 s frames, 44100 Hz.
struct Signal {
    std::vector<std::int16_t> a, b;
};

Signal TwoTone(std::size_t n)
{
    Signal s{std::vector<std::int16_t>(n), std::vector<std::int16_t>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100;
        s.a[i] = Clip16(9000 * std::sin(2 * kPi * 1000 * t) + 3000 * std::sin(2 * kPi * 6300 * t));
        s.b[i] = Clip16(6000 * std::sin(2 * kPi * 2500 * t));
    }
    return s;
}

// A: 997 Hz near full scale with H2 at -60 dB and H3 at -70 dB and a little
// noise; B: a clean 440 Hz at half scale (the figures' line of each channel).
Signal DistortedTone(std::size_t n)
{
    Signal s{Noise16(n, 4, 3), std::vector<std::int16_t>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 44100, a = 29000;
        s.a[i] = Clip16(s.a[i] + a * std::sin(2 * kPi * 997 * t) + a * 1e-3 * std::sin(2 * kPi * 1994 * t)
                        + a * 3.16e-4 * std::sin(2 * kPi * 2991 * t));
        s.b[i] = Clip16(16384 * std::sin(2 * kPi * 440 * t));
    }
    return s;
}

// Noise on A; B a copy delayed by `delay` samples, or a low-passed copy.
Signal NoisePair(std::size_t n, int delay, bool filtered)
{
    Signal s{Noise16(n, 12000, 7), std::vector<std::int16_t>(n)};
    double y = 0;
    for (std::size_t i = 0; i < n; ++i) {
        y += 0.15 * (s.a[i] - y);   // one-pole low pass
        if (filtered)
            s.b[i] = Clip16(y);
        else
            s.a[i] = Clip16(3 * y);   // a broad correlation peak
    }
    if (!filtered)
        for (std::size_t i = 0; i < n; ++i)
            s.b[i] = i >= static_cast<std::size_t>(delay) ? s.a[i - delay] : 0;
    return s;
}

void Pick(CSEComboBox* box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

struct Shot {
    const char* name;
    int type;
    int coordinate;
    double yZoom;
    int point;
    Signal (*make)(std::size_t);
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: analyzer_screenshots OUT_DIR [LANG...]\n");
        return 2;
    }
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const QString out = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(out);
    QStringList languages;
    for (int i = 2; i < argc; ++i)
        languages << QString::fromLatin1(argv[i]);
    if (languages.isEmpty())
        languages = {"Eng", "Chs", "Cht"};
    SetLanguageFilePath(QStringLiteral(ZV_LANGUAGE_FILE));

    const Shot shots[] = {
        {"ams-twotone-linear", ZV_STYPE_AMS, 0, 0.05, 4096, TwoTone},
        {"ams-twotone-log", ZV_STYPE_AMS, ZV_COORD_HLOG, 0.05, 4096, TwoTone},
        {"ams-twotone-level", ZV_STYPE_AMS, ZV_COORD_HLOG | ZV_COORD_VLOG, 1, 16384, TwoTone},
        {"phs", ZV_STYPE_PHS, 0, 1, 1024, TwoTone},
        {"acf", ZV_STYPE_ACF, 0, 30, 4096, [](std::size_t n) { return NoisePair(n, 0, true); }},
        {"ccf-delay-2ms", ZV_STYPE_CCF, 0, 10, 2048, [](std::size_t n) { return NoisePair(n, 88, false); }},
        {"chf", ZV_STYPE_CHF, 0, 1, 4096, [](std::size_t n) { return NoisePair(n, 0, true); }},
        {"gap-lowpass", ZV_STYPE_GAP, ZV_COORD_HLOG, 0.5, 16384, [](std::size_t n) { return NoisePair(n, 0, true); }},
        {"ipr-lowpass", ZV_STYPE_IPR, 0, 1, 4096, [](std::size_t n) {
             Signal s = NoisePair(n, 0, true);
             std::swap(s.a, s.b);   // A the filtered output, B the input
             return s;
         }},
        // Last: the figures' lines, a FIFO average and the peak hold switched on.
        {"ams-figures", ZV_STYPE_AMS, ZV_COORD_HLOG | ZV_COORD_VLOG, 1, 16384, DistortedTone},
    };
    for (const QString& lang : languages) {
        CLumetraApp app;
        app.InitInstance();
        stMMInfo info;
        info.strLanguage = lang;
        app.SetInfo(&info);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        CLumetraPage* page = app.Page();
        CLumetraCtl* panel = app.Panel();
        page->setParent(&window);
        panel->setParent(&window);
        layout->addWidget(page, 1);
        layout->addWidget(panel, 0);
        panel->setMinimumSize(panel->size());
        window.resize(1100, 640);
        window.show();
        page->show();
        panel->show();
        for (const Shot& s : shots) {
            Pick(panel->Combo(CLumetraCtl::kSType), s.type);
            Pick(panel->Combo(CLumetraCtl::kPoint), static_cast<int>(std::log2(s.point)) - 7);
            if (((app.Settings().Para().byCoordinate ^ s.coordinate) & ZV_COORD_HLOG) != 0)
                panel->Check(CLumetraCtl::kHLog)->click();
            if (((app.Settings().Para().byCoordinate ^ s.coordinate) & ZV_COORD_VLOG) != 0)
                panel->Check(CLumetraCtl::kVLog)->click();
            panel->OnYZoom(s.yZoom);
            if (std::string(s.name) == "ams-figures") {
                panel->OnMeasureSetting(CLumetraCtl::kMeasure, 1);
                panel->OnMeasureSetting(CLumetraCtl::kAvgMode, ZV_AVG_FIFO);
                panel->OnMeasureSetting(CLumetraCtl::kPeakHold, 1);
                panel->OnMeasureSetting(CLumetraCtl::kPeakDecay, 3);
                window.resize(1320, 640);
            }
            panel->RefreshControls();
            const bool figures = std::string(s.name) == "ams-figures";
            const int frames = figures ? 24 : 12;
            const Signal sig = s.make(4410 * static_cast<std::size_t>(frames));
            CSAIntake& intake = page->Show().Intake();
            // The figures' line changes at most four times a second: their shot
            // feeds the signal twice, a little more than a quarter second apart.
            for (int k = 0; k < frames; ++k) {
                if (figures && k == 12) {
                    // The blocks so far still hold the previous shot's signal:
                    // start the averages and the hold afresh, as a user would.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    panel->OnReset();
                }
                if (figures && k == frames - 1)
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                const int j = k;
                std::vector<std::int16_t> a(sig.a.begin() + 4410 * j, sig.a.begin() + 4410 * (j + 1));
                std::vector<std::int16_t> b(sig.b.begin() + 4410 * j, sig.b.begin() + 4410 * (j + 1));
                auto f = Frame16(a, b, 44100);
                app.Update(f.get());
                for (int w = 0; w < 200 && intake.Busy(); ++w) {
                    QApplication::processEvents();
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
            for (int w = 0; w < 20; ++w) {
                QApplication::processEvents();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            const QString file = out + "/analyzer-" + lang + "-" + s.name + ".png";
            window.grab().save(file);
            std::printf("%s\n", file.toLocal8Bit().constData());
        }
        page->setParent(nullptr);
        panel->setParent(nullptr);
        app.Uninit();
    }
    return 0;
}
