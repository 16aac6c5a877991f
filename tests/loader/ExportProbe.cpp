// Developer tool (not run by ctest): preloaded into the real workbench
// (LD_PRELOAD), it calls every loaded plug-in's MMExport on the user-interface
// thread each time the process gets SIGUSR1, as the File menu would, and
// writes what it gets into $ZV_EXPORT_PROBE_DIR: <Plugin>.png (as on screen),
// <Plugin>-800x500.png, <Plugin>.csv and, where offered, <Plugin>.frd, with a
// line per call in probe.log. For looking at the exports live.
#include "PluginApi.h"

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTextStream>

#include <dlfcn.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> g_requests{0};

void OnSignal(int)
{
    ++g_requests;
}

void ProbeAll()
{
    const QString dir = QString::fromLocal8Bit(std::getenv("ZV_EXPORT_PROBE_DIR"));
    QFile log(dir + QStringLiteral("/probe.log"));
    if (!log.open(QIODevice::Append | QIODevice::Text))
        return;
    QTextStream out(&log);
    for (const char* name : {"LumetraPlugin", "WavrelPlugin", "SpectrogramPlugin", "ResponsePlugin",
                             "GeneratorPlugin"}) {
        const QString file = QCoreApplication::applicationDirPath() + QLatin1Char('/')
            + QLatin1String(name) + QStringLiteral(".so");
        void* lib = dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        if (!lib) {
            out << name << ": not loaded\n";
            continue;
        }
        auto fn = reinterpret_cast<PFN_MMExport>(dlsym(lib, "MMExport"));
        if (!fn) {
            out << name << ": no MMExport\n";
            dlclose(lib);
            continue;
        }
        stMMExport e;
        e.dwCommand = ZV_EXPORT_QUERY;
        fn(&e);
        out << name << ": caps " << e.dwCaps << " filters " << e.dataFilters.join(QStringLiteral("; ")) << '\n';
        const std::uint32_t caps = e.dwCaps;
        const QStringList filters = e.dataFilters;
        if (caps & ZV_EXPORT_CAN_PICTURE) {
            for (const QSize size : {QSize(), QSize(800, 500)}) {
                e.dwCommand = ZV_EXPORT_PICTURE;
                e.size = size;
                const int r = fn(&e);
                const QString png = dir + QLatin1Char('/') + QLatin1String(name)
                    + (size.isEmpty() ? QString() : QStringLiteral("-800x500")) + QStringLiteral(".png");
                out << "  picture " << e.image.width() << 'x' << e.image.height() << " -> " << r << ' '
                    << e.strError << (r == 0 && e.image.save(png) ? " saved" : "") << '\n';
            }
        }
        if (caps & ZV_EXPORT_CAN_DATA) {
            for (const QString& ending : {QStringLiteral(".csv"), QStringLiteral(".frd")}) {
                if (ending == QStringLiteral(".frd") && !filters.join(QString()).contains(QStringLiteral("frd")))
                    continue;
                e.dwCommand = ZV_EXPORT_DATA;
                e.strPath = dir + QLatin1Char('/') + QLatin1String(name) + ending;
                const int r = fn(&e);
                out << "  data " << e.strPath << " -> " << r << ' ' << e.strError << '\n';
            }
        }
        dlclose(lib);
    }
}

// Waits for the application object, then hands each request to its thread.
struct Probe {
    Probe()
    {
        if (!std::getenv("ZV_EXPORT_PROBE_DIR"))
            return;
        std::signal(SIGUSR1, &OnSignal);
        std::thread([] {
            for (;;) {
                usleep(100000);
                if (g_requests.load() == 0 || !QCoreApplication::instance())
                    continue;
                --g_requests;
                QMetaObject::invokeMethod(QCoreApplication::instance(), &ProbeAll, Qt::QueuedConnection);
            }
        }).detach();
    }
} g_probe;

} // namespace
