/*
 * Finds plug-in libraries, loads them with dlopen, binds their entry points and owns them in one
 * lazily created list. FindModuleLibraries puts the libraries named in the module list file first,
 * in key order, and then every other plug-in file in the host folder. CDllHelper loads each path
 * and binds its exports by name. TheModuleList builds the list from the executable's folder on
 * first call. ReleaseModuleList destroys it, calling each library's MMUninit where present and
 * unloading it.
 */
#include "ModuleHelper.h"

#include "IniReader.h"

#include <algorithm>
#include <cctype>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s)
{
    // Characters pass through unsigned char because tolower on a negative char value is undefined.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWithMarker(const std::string& name)
{
    const std::string marker = Lower(ZV_PLUGIN_MARKER);
    const std::string lower = Lower(name);
    // Case-insensitive suffix test; a name shorter than the marker never matches.
    return lower.size() >= marker.size() &&
           lower.compare(lower.size() - marker.size(), marker.size(), marker) == 0;
}

// Plug-in files directly in the folder (subfolders are not entered), sorted by
// name without regard to case so the order does not depend on the file system.
std::vector<std::string> SearchFolder(const std::string& hostDir)
{
    std::vector<std::string> found;
    std::error_code ec;
    // An empty hostDir searches the working directory, and the found names then stay relative. An
    // error stops the scan and keeps what was found so far.
    fs::directory_iterator it(hostDir.empty() ? fs::path(".") : fs::path(hostDir), ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code ec2;
        if (it->is_directory(ec2))
            continue;
        const std::string name = it->path().filename().string();
        if (EndsWithMarker(name))
            found.push_back(hostDir + name);
    }
    std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
        const std::string la = Lower(a), lb = Lower(b);
        // Names equal without case fall back to an exact comparison, so the order is total and
        // fixed.
        return la != lb ? la < lb : a < b;
    });
    return found;
}

// The highest n for which a "Module<n>" entry could stand in the file. Keys past
// it are all absent, so the loop over a stored count never needs to go further.
long HighestModuleKey(const std::string& iniPath)
{
    std::ifstream in(iniPath, std::ios::binary);
    std::string line;
    long highest = 0;
    while (std::getline(in, line)) {
        size_t p = line.find_first_not_of(" \t");
        // Any line whose first non-blank text starts with "module" in any case counts, in any
        // section. "ModuleNumber" has no digits after the word and is ignored.
        if (p == std::string::npos || Lower(line.substr(p, 6)) != "module")
            continue;
        p += 6;
        long n = 0;
        bool digits = false;
        // Reading stops once n reaches 100000000, so a long digit run cannot overflow.
        while (p < line.size() && std::isdigit(static_cast<unsigned char>(line[p])) &&
               n < 100000000) {
            n = n * 10 + (line[p++] - '0');
            digits = true;
        }
        if (digits)
            highest = std::max(highest, n);
    }
    return highest;
}

// A listed file whose name differs only in letter case from the one on disk is
// the same plug-in; find the real name so that it loads on a case-sensitive disk.
std::string ResolveCase(const std::string& path, const std::vector<std::string>& onDisk)
{
    std::error_code ec;
    // With no existing file and no case-insensitive match, the path comes back unchanged, and
    // dlopen then fails on it and skips it.
    if (fs::exists(path, ec))
        return path;
    const std::string lower = Lower(path);
    for (const std::string& candidate : onDisk)
        if (Lower(candidate) == lower)
            return candidate;
    return path;
}

template <typename T>
T Bind(void* handle, const char* name)
{
    // dlsym gives null for an absent export, so any bound pointer may be null.
    return reinterpret_cast<T>(dlsym(handle, name));
}

} // namespace

std::string HostDirectory()
{
    std::error_code ec;
    // When the link cannot be read, the empty result makes the search use the working directory.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return {};
    std::string dir = exe.parent_path().string();
    // The trailing slash lets file names be appended directly.
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

std::vector<std::string> FindModuleLibraries(const std::string& hostDir)
{
    const std::vector<std::string> searched = SearchFolder(hostDir);

    const std::string iniPath = hostDir + ZV_MODULE_LIST_FILE;
    const long count = ReadIniInt(iniPath, "ModuleNumber", "Modules", 0);
    // With ModuleNumber=5 but only Module1 and Module3 present, present is 3. Keys 1 and 3 give
    // their values, key 2 gives "MMSetting", and the excess count adds one more "MMSetting". A
    // missing or negative count lists nothing.
    const long present = std::min(count, HighestModuleKey(iniPath));
    std::vector<std::string> listed;
    auto addListed = [&](const std::string& base) {
        if (!base.empty())
            listed.push_back(ResolveCase(hostDir + base + ZV_PLUGIN_MARKER, searched));
    };
    for (long i = 1; i <= present; ++i) {
        const std::string key = "Module" + std::to_string(i);
        // An empty value adds nothing.
        addListed(ReadIniString(iniPath, "ModuleDlls", key, 260).value_or("MMSetting"));
    }
    if (count > present)
        addListed("MMSetting");   // every absent key names the same default library

    std::vector<std::string> result = listed;
    for (const std::string& path : searched) {
        const std::string lower = Lower(path);
        // The comparison ignores case, so a listed library is not added a second time from the
        // folder.
        const bool dup = std::any_of(listed.begin(), listed.end(),
                                     [&](const std::string& l) { return Lower(l) == lower; });
        if (!dup)
            result.push_back(path);
    }
    return result;
}

CModuleHelper::~CModuleHelper()
{
    for (stMMDll* pDll : m_modules) {
        // MMUninit runs before dlclose because its code lives in the library being unloaded.
        if (pDll->pMMUninit)
            pDll->pMMUninit();
        if (pDll->hModule)
            dlclose(pDll->hModule);
        delete pDll;
    }
    m_modules.clear();
}

CDllHelper::CDllHelper(const std::string& hostDir)
{
    if (!m_modules.empty())
        return;
    for (const std::string& path : FindModuleLibraries(hostDir)) {
        // RTLD_NOW makes a library with unresolved symbols fail here, and it is skipped.
        // RTLD_LOCAL keeps one library's same-named exports from resolving against another's.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            continue;
        auto* pDll = new stMMDll;
        pDll->hModule = handle;
        pDll->strPath = path;
        m_modules.push_back(pDll);
        pDll->pMMGetInfo = Bind<PFN_MMGetInfo>(handle, "MMGetInfo");
        pDll->pMMSetInfo = Bind<PFN_MMSetInfo>(handle, "MMSetInfo");
        pDll->pMMUninit = Bind<PFN_MMUninit>(handle, "MMUninit");
        pDll->pMMGetButton = Bind<PFN_MMGetButton>(handle, "MMGetButton");
        pDll->pMMGetTopPanel = Bind<PFN_MMGetTopPanel>(handle, "MMGetTopPanel");
        pDll->pMMGetPage = Bind<PFN_MMGetPage>(handle, "MMGetPage");
        pDll->pMMGetCtlPanel = Bind<PFN_MMGetCtlPanel>(handle, "MMGetCtlPanel");
        pDll->pMMExport = Bind<PFN_MMExport>(handle, "MMExport");   // optional addition
    }
}

namespace {
std::unique_ptr<CModuleHelper>& ModuleListSlot()
{
    // Created on the first TheModuleList call and destroyed at exit unless released earlier.
    static std::unique_ptr<CModuleHelper> list;
    return list;
}
} // namespace

CModuleHelper* TheModuleList()
{
    auto& slot = ModuleListSlot();
    if (!slot)
        slot = std::make_unique<CDllHelper>(HostDirectory());
    return slot.get();
}

void ReleaseModuleList()
{
    // Unloads every library, so pointers taken from TheModuleList must not be used afterwards. A
    // later TheModuleList call searches and loads again.
    ModuleListSlot().reset();
}
