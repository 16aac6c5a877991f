// The module list: finding, ordering, loading and releasing plug-in libraries,
// with real dlopen of plug-ins built for the tests.
#include "ModuleHelper.h"
#include "Observer.h"
#include "ParamMessages.h"
#include "ProfileApp.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const fs::path kBuilt = ZV_TEST_PLUGIN_DIR;

class LoaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        dir = tmp.path().toStdString() + "/";
        log = dir + "calls.log";
        setenv("ZV_TEST_LOG", log.c_str(), 1);
    }
    void TearDown() override { unsetenv("ZV_TEST_LOG"); }

    // Places a built test plug-in into the host folder under the given name.
    void Put(const std::string& built, const std::string& as)
    {
        fs::create_directories(fs::path(dir + as).parent_path());
        fs::copy_file(kBuilt / built, dir + as, fs::copy_options::overwrite_existing);
    }
    void WriteFile(const std::string& name, const std::string& text)
    {
        std::ofstream(dir + name) << text;
    }
    std::vector<std::string> Loaded(CModuleHelper& list)
    {
        std::vector<std::string> names;
        for (stMMDll* p : list.Modules())
            names.push_back(fs::path(p->strPath).filename().string());
        return names;
    }
    std::vector<std::string> Calls()
    {
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    QTemporaryDir tmp;
    std::string dir;
    std::string log;
};

using Names = std::vector<std::string>;

TEST_F(LoaderTest, WithoutAListFileLibrariesLoadInNameOrder)
{
    Put("GammaPlugin.so", "GammaPlugin.so");
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    Put("betaPLUGIN.so", "betaPLUGIN.so");   // the marker matches in any case
    CDllHelper list(dir);
    EXPECT_EQ(Loaded(list), (Names{"AlphaPlugin.so", "betaPLUGIN.so", "GammaPlugin.so"}));
    for (stMMDll* p : list.Modules()) {
        EXPECT_NE(p->hModule, nullptr);
        EXPECT_NE(p->pMMGetPage, nullptr);
        EXPECT_NE(p->pMMUninit, nullptr);
        EXPECT_EQ(p->pPage, nullptr);   // windows are asked for later
    }
    EXPECT_TRUE(Calls().empty()) << "loading calls no entry point";
}

TEST_F(LoaderTest, ListFileEntriesComeFirstAndSuppressTheirDuplicates)
{
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    Put("betaPLUGIN.so", "betaPLUGIN.so");
    Put("GammaPlugin.so", "GammaPlugin.so");
    // "alpha" differs in case from the file on disk and still names it.
    WriteFile("Corvanta.ini", "[ModuleNumber]\nModules=2\n[ModuleDlls]\nModule1=Gamma\nmodule2=alpha\n");
    CDllHelper list(dir);
    EXPECT_EQ(Loaded(list), (Names{"GammaPlugin.so", "AlphaPlugin.so", "betaPLUGIN.so"}));
}

TEST_F(LoaderTest, SkipRules)
{
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    Put("EmptyPlugin.so", "EmptyPlugin.so");
    Put("DeepPlugin.so", "sub/DeepPlugin.so");       // subfolders are not searched
    WriteFile("NotALibPlugin.so", "this is text\n");  // ends in the marker, fails to load
    WriteFile("Readme.txt", "no marker\n");
    // Module2 names a missing library, Module3 is absent ("MMSetting").
    WriteFile("Corvanta.ini", "[ModuleNumber]\nModules=3\n[ModuleDlls]\nModule1=Alpha\nModule2=Missing\n");
    CDllHelper list(dir);
    EXPECT_EQ(Loaded(list), (Names{"AlphaPlugin.so", "EmptyPlugin.so"}));
    const stMMDll* empty = list.Modules().at(1);
    EXPECT_NE(empty->hModule, nullptr) << "a library without entry points stays in the list";
    EXPECT_EQ(empty->pMMGetButton, nullptr);
    EXPECT_EQ(empty->pMMGetInfo, nullptr);
    EXPECT_EQ(empty->pMMUninit, nullptr);
}

TEST_F(LoaderTest, FindingPathsBuildsTheListFileNames)
{
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    WriteFile("Corvanta.ini", "[ModuleNumber]\nModules=2\n[ModuleDlls]\nModule1=Wavrel\n");
    const auto paths = FindModuleLibraries(dir);
    EXPECT_EQ(paths, (Names{dir + "WavrelPlugin.so", dir + "MMSettingPlugin.so",
                            dir + "AlphaPlugin.so"}));
}

// Damaged module counts: each must finish at once and leave the search results.
TEST_F(LoaderTest, DamagedModuleCounts)
{
    struct Case { const char* count; size_t listed; };
    const Case cases[] = {
        {"abc", 0},          // not a number: 0
        {"-5", 0},           // negative: the loop does not run
        {"", 0},             // empty: the default 0
        {"2147483647", 2},   // huge: Module1 plus the one default name
        {"99999999999999", 2},
        {"1", 1},
    };
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        WriteFile("Corvanta.ini", std::string("[ModuleNumber]\nModules=") + c.count +
                                      "\n[ModuleDlls]\nModule1=Beta\n");
        const auto paths = FindModuleLibraries(dir);
        ASSERT_EQ(paths.size(), c.listed + 1);
        EXPECT_EQ(paths.back(), dir + "AlphaPlugin.so");
    }
}

TEST_F(LoaderTest, OverlongNamesAreCutAndFailQuietly)
{
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    WriteFile("Corvanta.ini", "[ModuleNumber]\nModules=1\n[ModuleDlls]\nModule1=" +
                                  std::string(5000, 'x') + "\n");
    const auto paths = FindModuleLibraries(dir);
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(paths[0], dir + std::string(259, 'x') + "Plugin.so");
    CDllHelper list(dir);
    EXPECT_EQ(Loaded(list), (Names{"AlphaPlugin.so"}));
}

TEST_F(LoaderTest, ReleaseCallsUninitInListOrder)
{
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    Put("betaPLUGIN.so", "betaPLUGIN.so");
    Put("GammaPlugin.so", "GammaPlugin.so");
    Put("EmptyPlugin.so", "EmptyPlugin.so");
    WriteFile("Corvanta.ini", "[ModuleNumber]\nModules=1\n[ModuleDlls]\nModule1=Gamma\n");
    {
        CDllHelper list(dir);
        ASSERT_EQ(list.Modules().size(), 4u);
    }
    EXPECT_EQ(Calls(), (Names{"gamma MMUninit", "alpha MMUninit", "beta MMUninit"}));
}

// Each deliverable keeps its own copy of the shared code's process-wide state:
// the profile owner set here is not the plug-ins', and the host's system command
// reaches only the plug-in whose observer is attached.
TEST_F(LoaderTest, EachLibraryKeepsItsOwnProcessWideState)
{
    Put("AlphaPlugin.so", "AlphaPlugin.so");
    Put("betaPLUGIN.so", "betaPLUGIN.so");
    CDllHelper list(dir);
    ASSERT_EQ(list.Modules().size(), 2u);
    using Probe = void* (*)();
    auto alphaOwner = reinterpret_cast<Probe>(dlsym(list.Modules()[0]->hModule, "ZvProbeProfileOwner"));
    auto betaOwner = reinterpret_cast<Probe>(dlsym(list.Modules()[1]->hModule, "ZvProbeProfileOwner"));
    ASSERT_TRUE(alphaOwner && betaOwner);

    CSettingsProfile hostStore(QStringLiteral("Halvercorn Zentavia"));
    SetProfileOwner(&hostStore);
    void* const betaBefore = betaOwner();
    EXPECT_NE(alphaOwner(), &hostStore);
    EXPECT_NE(betaBefore, &hostStore);
    EXPECT_NE(alphaOwner(), betaBefore);

    CDataControl hub;
    list.Modules()[0]->pMMGetPage(nullptr, &hub);   // only alpha listens
    stSystemCmd cmd;
    cmd.dwFlags = ZV_SYSCMD_COMMAND_VALID | ZV_SYSCMD_OWNER_VALID;
    cmd.byCommand = ZV_SYSCMD_RELOAD;
    cmd.pOwner = &hostStore;
    hub.Notify(&cmd);
    EXPECT_EQ(alphaOwner(), &hostStore);
    EXPECT_EQ(betaOwner(), betaBefore);
    list.Modules()[0]->pMMGetPage(nullptr, nullptr);
    EXPECT_EQ(hub.Count(), 0);
}

} // namespace


// The module list shipped beside the program: the capturer, the oscilloscope and
// the analyzer load first (the first instrument button, the page a first start
// opens on, is the oscilloscope's), then the other instruments and the generator.
TEST(ShippedModuleList, CapturerScopeAnalyzerFirst)
{
    const std::string out = std::string(ZV_OUT_DIR) + "/";
    ASSERT_TRUE(fs::exists(out + "Corvanta.ini"));
    const std::vector<std::string> found = FindModuleLibraries(out);
    std::vector<std::string> names;
    for (const std::string& path : found)
        names.push_back(fs::path(path).filename().string());
    ASSERT_GE(names.size(), 4u);
    const std::vector<std::string> first(names.begin(), names.begin() + 3);
    EXPECT_EQ(first, (std::vector<std::string>{"TamselPlugin.so", "WavrelPlugin.so", "LumetraPlugin.so"}));
    EXPECT_NE(std::find(names.begin(), names.end(), "GeneratorPlugin.so"), names.end());
    for (const std::string& name : names)
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name << " twice";
}

int main(int argc, char** argv)
{
    // Every settings store of this run lives in a temporary config folder.
    QTemporaryDir config;
    setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
