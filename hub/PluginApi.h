// The plug-in contract: seven optional entry points, looked up by name, and the
// information record. Every entry point is called on the user-interface thread.
// Window arguments and results are Qt widgets; a plug-in owns what it returns.
#pragma once
#include <QRect>
#include <QString>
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
