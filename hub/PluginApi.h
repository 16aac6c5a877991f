// The plug-in contract: seven optional entry points, looked up by name, and the
// information record. Every entry point is called on the user-interface thread.
// Window arguments and results are Qt widgets; a plug-in owns what it returns.
#pragma once
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class QWidget;
class CAControl;
class CButtonST;

#if defined(_WIN32)
#define ZV_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define ZV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

constexpr std::uint32_t ZV_INTERFACE_NUMBER = 200;

struct stMMInfo {
    std::uint32_t dwInterface = 0;  // the plug-in writes 200
    QString strName;                // out of MMGetInfo: display name in the current language
    QString strLanguage;            // into MMSetInfo: "Eng", "Chs" or "Cht"
};

// Module keys: display-name key, language-section prefix and main settings section.
inline const char* const ZV_KEY_CAPTURER = "AudioCapturer";
inline const char* const ZV_KEY_SCOPE = "Oscilloscope";
inline const char* const ZV_KEY_ANALYZER = "SpectrumAnalyzer";

using PFN_MMGetButton = CButtonST* (*)(const QRect* pRect, QWidget* pParent, unsigned int nID);
using PFN_MMGetTopPanel = QWidget* (*)(QWidget* pParent, CAControl* pHub);
using PFN_MMGetPage = QWidget* (*)(QWidget* pParent, CAControl* pHub);
using PFN_MMGetCtlPanel = QWidget* (*)(QWidget* pParent, CAControl* pHub);
using PFN_MMGetInfo = int (*)(stMMInfo* pInfo);
using PFN_MMSetInfo = int (*)(stMMInfo* pInfo);
using PFN_MMUninit = int (*)();

// Declarations a plug-in implements (any subset).
ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID);
ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget* pParent, CAControl* pHub);
ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub);
ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl* pHub);
ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo);
ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo);
ZV_PLUGIN_EXPORT int MMUninit();

// ---- Keeping what an instrument shows (optional) ---------------------------
// The host's File menu saves the shown instrument's picture and exports the
// data it plots through MMExport. A plug-in without it loads as before; the
// host then leaves those menu items disabled while it is shown.
enum : std::uint32_t {
    ZV_EXPORT_QUERY = 0,     // fill dwCaps and dataFilters
    ZV_EXPORT_PICTURE = 1,   // fill image
    ZV_EXPORT_DATA = 2,      // write strPath
};
enum : std::uint32_t {
    ZV_EXPORT_CAN_PICTURE = 1u << 0,   // the display can be drawn into an image now
    ZV_EXPORT_CAN_DATA = 1u << 1,      // there is plotted data to write now
};

struct stMMExport {
    std::uint32_t dwCommand = ZV_EXPORT_QUERY;   // in
    std::uint32_t dwCaps = 0;                    // out of QUERY: ZV_EXPORT_CAN_* bits
    // Out of QUERY: the file-dialog filters the plug-in writes, first one the
    // default, e.g. "CSV (*.csv)" and "FRD (*.frd)".
    QStringList dataFilters;
    // Into PICTURE: the image size wanted; an empty size means the display as
    // it is on screen, at its size.
    QSize size;
    QImage image;      // out of PICTURE: the display with its axes and readouts
    QString strPath;   // into DATA: the file to write; its ending picks the format
    QString strError;  // out: a message for the user when the result is not 0
};

// Returns 0 on success; otherwise strError says why (nothing was written, or
// the partial file was removed).
using PFN_MMExport = int (*)(stMMExport* pExport);
ZV_PLUGIN_EXPORT int MMExport(stMMExport* pExport);
