// Developer tool (not run by ctest): the analyzer's page shown and fed in real
// time (ten 0.1 s stereo frames a second, as the capturer delivers them) for a
// while; prints the process' CPU share of one core and its resident memory.
//   analyzer_soak SECONDS POINT [RATE]
#include "LumetraApp.h"
#include "SEComboBox.h"
#include "TestFrames.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {
using namespace zvtest;

double CpuSeconds()
{
    // The fields are read after the last ')' because the command name in parentheses may itself
    // contain spaces or ')'.
    std::ifstream f("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // The +2 skips ") ", so the stream starts at field 3 and the loop counts from 3.
    std::istringstream in(all.substr(all.rfind(')') + 2));
    std::string field;
    long long utime = 0, stime = 0;
    // Fields 14 and 15 are user and system time in clock ticks; dividing by _SC_CLK_TCK gives
    // seconds.
    for (int i = 3; i <= 15; ++i) {
        in >> field;
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long ResidentKiB()
{
    // The VmRSS line gives resident memory in kB; -1 is returned when no such line is found.
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: analyzer_soak SECONDS POINT [RATE]\n");
        return 2;
    }
    const int seconds = std::atoi(argv[1]);
    const int point = std::atoi(argv[2]);
    // The rate defaults to 44100 when no third argument is given.
    const std::uint32_t rate = argc > 3 ? static_cast<std::uint32_t>(std::atoi(argv[3])) : 44100;
    QTemporaryDir config;
    // Settings go to a temporary folder that is removed when `config` is destroyed. The variable
    // is set before QApplication and the app are built so they read it.
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    CLumetraApp app;
    app.InitInstance();
    CLumetraPage* page = app.Page();
    page->resize(1280, 720);
    page->show();
    CSEComboBox* points = app.Panel()->Combo(CLumetraCtl::kPoint);
    // Index 0 stands for Point 128: log2(4096) = 12, so 4096 selects index 5. A point that is not
    // a power of two falls to the index of the power below it.
    const int index = static_cast<int>(std::log2(point)) - 7;
    points->setCurrentIndex(index);
    // Setting the index alone does not run the combo's activation handler, so the signal is
    // emitted by hand as a user choice would be.
    emit points->activated(index);

    // 0.1 s of samples per channel, for example 4410 at 44100 Hz.
    const std::size_t frameLength = rate / 10;
    std::atomic<bool> run{true};
    std::thread publisher([&] {
        std::size_t first = 0;
        // Sleeping to an absolute deadline that advances 100 ms per frame keeps the pace at ten
        // frames a second even when building a frame takes time.
        auto next = std::chrono::steady_clock::now();
        while (run.load()) {
            std::vector<std::int16_t> a(frameLength), b(frameLength);
            for (std::size_t i = 0; i < frameLength; ++i) {
                // Time runs on across frames through `first`, so the sines have no phase jump
                // between frames.
                const double t = static_cast<double>(first + i) / rate;
                // Channel 0 carries 1000 Hz and 6300 Hz tones and channel 1 a 2500 Hz tone. Clip16
                // keeps the sums within 16 bits.
                a[i] = Clip16(9000 * std::sin(2 * kPi * 1000 * t) + 3000 * std::sin(2 * kPi * 6300 * t));
                b[i] = Clip16(6000 * std::sin(2 * kPi * 2500 * t));
            }
            first += frameLength;
            auto f = Frame16(a, b, rate);
            app.Update(f.get());
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
        }
    });
    // Settle for two seconds, then measure.
    double cpu0 = 0;
    auto t0 = std::chrono::steady_clock::now();
    // After the two seconds of settling, both the CPU and wall-clock baselines are reset, so the
    // figures cover only the measured seconds.
    QTimer::singleShot(2000, [&] {
        cpu0 = CpuSeconds();
        t0 = std::chrono::steady_clock::now();
    });
    QTimer::singleShot(2000 + seconds * 1000, [&] { qapp.quit(); });
    qapp.exec();
    // wall is measured from the reset t0, so it is about SECONDS, and cpu / wall is the share of
    // one core.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    // The publisher is stopped and joined only after the event loop ends, so app.Update is not
    // called during Uninit.
    run = false;
    publisher.join();
    std::printf("point=%d rate=%u seconds=%.1f cpu=%.2f%% of one core rss=%.1f MiB analyses=%lu\n",
                point, rate, wall, 100.0 * cpu / wall, ResidentKiB() / 1024.0,
                page->Show().Intake().Analyses());
    app.Uninit();
    return 0;
}
