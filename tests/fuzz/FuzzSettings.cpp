// Fuzz target: the settings store as every part of the workbench reads it back.
// The input is the text of the settings file ("Halvercorn Zentavia.conf" in a
// configuration folder of its own); a fresh store over it is read the way the
// host, the capturer and the analyzer read their sections at start-up and
// after "Reset": numbers, colours, doubles stored as text and plain texts.
//
// The oscilloscope's and the generator's own sections join here as their
// readers land (add their Load calls to ReadEverySection).
#include "CaptureParams.h"
#include "ParamStore.h"
#include "ParamMessages.h"
#include "ProfileApp.h"
#include "SpectrumPara.h"

#include <QDir>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

std::string g_file;
unsigned g_round = 0;

void ReadEverySection(CSettingsProfile& store)
{
    const QString host = QStringLiteral("Zentavia");
    for (const char* key : {"MainWndLeft", "MainWndTop", "MainWndWidth", "MainWndHeight", "Language"})
        store.GetProfileInt(host, QString::fromLatin1(key), 0);
    store.GetProfileString(QString(), QStringLiteral("RunFlag"), QString());

    stShowPara show;
    show.dwMask = 0xFFFFFFFFu;
    ReadShowPara(show);
    for (int channel : {0, 1, -1}) {
        stGeneratorPara gen;
        gen.dwMask = 0xFFFFFFFFu;
        ReadGeneratorPara(gen, channel);
    }

    stCapturePara capture;
    LoadCapturePara(capture);
    stTriggerPara trigger;
    LoadTriggerPara(trigger);

    stSpectrumPara spectrum;
    spectrum.SetDefaults();
    spectrum.LoadAll();
}

// Every section written with its defaults by the workbench's own writers: the
// seed that make_corpus.sh asks for with ZV_FUZZ_WRITE_SEED=FILE.
void WriteEverySection(CSettingsProfile& store)
{
    const QString host = QStringLiteral("Zentavia");
    store.WriteProfileInt(host, QStringLiteral("MainWndLeft"), 120);
    store.WriteProfileInt(host, QStringLiteral("MainWndTop"), 80);
    store.WriteProfileInt(host, QStringLiteral("MainWndWidth"), 964);
    store.WriteProfileInt(host, QStringLiteral("MainWndHeight"), 644);
    store.WriteProfileInt(host, QStringLiteral("Language"), 2);
    store.WriteProfileString(QString(), QStringLiteral("RunFlag"), QStringLiteral("Running"));
    stShowPara show;
    show.dwMask = 0xFFFFFFFFu;
    WriteShowPara(show);
    for (int channel : {0, 1}) {
        stGeneratorPara gen;
        gen.dwMask = 0xFFFFFFFFu;
        WriteGeneratorPara(gen, channel);
    }
    SaveCapturePara(stCapturePara());
    SaveTriggerPara(stTriggerPara());
    stSpectrumPara spectrum;
    spectrum.SetDefaults();
    spectrum.SaveAll();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/zvfuzz-settings-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir)
        std::abort();
    setenv("XDG_CONFIG_HOME", dir, 1);
    QDir().mkpath(QString::fromLocal8Bit(dir) + QStringLiteral("/Halvercorn"));
    g_file = std::string(dir) + "/Halvercorn/Halvercorn Zentavia.conf";
    if (const char* seed = std::getenv("ZV_FUZZ_WRITE_SEED")) {
        {
            CSettingsProfile store{QStringLiteral("Halvercorn Zentavia")};
            SetProfileOwner(&store);
            WriteEverySection(store);
        }
        std::ifstream in(g_file, std::ios::binary);
        std::ofstream(seed, std::ios::binary) << in.rdbuf();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        std::ofstream out(g_file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        // The store notices a changed file by its size and time, and the time
        // may not have moved since the last input: every other input is one
        // comment line longer, so each one is read afresh.
        out << (++g_round % 2 ? "\n;\n" : "\n;;\n");
    }
    CSettingsProfile store{QStringLiteral("Halvercorn Zentavia")};
    SetProfileOwner(&store);
    ReadEverySection(store);
    return 0;
}
