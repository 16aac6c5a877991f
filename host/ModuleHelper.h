// The module list: finds the plug-in libraries beside the host, loads them in
// list order, binds their entry points and releases them at the end.
// User-interface thread only; the list has no lock.
#pragma once
#include "PluginApi.h"

#include <QWidget>
#include <string>
#include <vector>

class CButtonST;

// One loaded library, created all zero.
struct stMMDll {
    void* hModule = nullptr;
    PFN_MMGetButton pMMGetButton = nullptr;
    PFN_MMGetTopPanel pMMGetTopPanel = nullptr;
    PFN_MMGetPage pMMGetPage = nullptr;
    PFN_MMGetCtlPanel pMMGetCtlPanel = nullptr;
    PFN_MMGetInfo pMMGetInfo = nullptr;
    PFN_MMSetInfo pMMSetInfo = nullptr;
    PFN_MMUninit pMMUninit = nullptr;
    PFN_MMExport pMMExport = nullptr;   // null for a plug-in without it
    CButtonST* pButton = nullptr;
    QWidget* pTopPanel = nullptr;
    QWidget* pPage = nullptr;
    QWidget* pCtlPanel = nullptr;
    int nSelected = 0;
    std::string strPath;   // the file it was loaded from
};

// The file-name ending that marks a plug-in, compared without regard to case.
#if defined(_WIN32)
inline constexpr const char* ZV_PLUGIN_MARKER = "Plugin.dll";
#else
inline constexpr const char* ZV_PLUGIN_MARKER = "Plugin.so";
#endif
inline constexpr const char* ZV_MODULE_LIST_FILE = "Corvanta.ini";

class CModuleHelper {
public:
    CModuleHelper() = default;
    CModuleHelper(const CModuleHelper&) = delete;
    CModuleHelper& operator=(const CModuleHelper&) = delete;
    // Releases every plug-in, head to tail: MMUninit, then the library.
    virtual ~CModuleHelper();

    std::vector<stMMDll*>& Modules() { return m_modules; }
    QWidget* ButtonView() const { return m_pButtonView; }
    void SetButtonView(QWidget* pView) { m_pButtonView = pView; }

protected:
    std::vector<stMMDll*> m_modules;
    QWidget* m_pButtonView = nullptr;
};

class CDllHelper : public CModuleHelper {
public:
    // Loads every plug-in found for the host folder (with a trailing separator).
    explicit CDllHelper(const std::string& hostDir);
};

// The folder of the running program, ending in a separator; empty if unknown.
std::string HostDirectory();
// The ordered list of library paths to load from hostDir: the list file's
// entries first, then the other libraries found in the folder.
std::vector<std::string> FindModuleLibraries(const std::string& hostDir);

// The process's module list, created (and the plug-ins loaded) on first call.
CModuleHelper* TheModuleList();
// Deletes the module list (the static clean-up at exit, or earlier by the host).
void ReleaseModuleList();
