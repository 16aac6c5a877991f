// SPDX-License-Identifier: GPL-3.0-or-later
// A library marked to stay loaded is still mapped after its last dlclose; one
// that was not marked goes. Each case loads its own copy of the module, since a
// kept library cannot be unloaded again within the test program.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

struct KeepCase {
    const char* name;
    bool bKeep;
};

class KeepLoaded : public ::testing::TestWithParam<KeepCase> {};

TEST_P(KeepLoaded, MarkedLibraryOutlivesItsLastClose)
{
    const fs::path dir = fs::temp_directory_path() / ("zv-keep-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path copy = dir / (std::string(GetParam().name) + ".so");
    fs::copy_file(ZV_KEEP_MODULE, copy, fs::copy_options::overwrite_existing);

    void* lib = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    if (GetParam().bKeep) {
        auto keep = reinterpret_cast<void (*)()>(dlsym(lib, "ZvKeepMe"));
        ASSERT_NE(keep, nullptr);
        keep();
    }
    ASSERT_EQ(dlclose(lib), 0);
    void* again = dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(again != nullptr, GetParam().bKeep);
    if (again)
        dlclose(again);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, KeepLoaded,
                         ::testing::Values(KeepCase{"kept", true}, KeepCase{"unmarked", false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
