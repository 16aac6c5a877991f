// Entry points of the spectrogram plug-in (module key "Spectrogram"). The
// application object is the plug-in's observer on the hub: data records go to
// the display (on the publishing thread), the host's system command resets or
// reloads the settings. The page (the display) and the panel are made, hidden,
// by the first entry point that needs them.
#include "ButtonST.h"
#include "ExportSupport.h"
#include "HelpLauncher.h"
#include "Observer.h"
#include "PluginApi.h"
#include "ProfileApp.h"
#include "SgExport.h"
#include "SgPanel.h"
#include "SgShow.h"
#include "SystemCommand.h"
#include "TextTable.h"
#include "WindowFunctions.h"

#include <QApplication>
#include <QPainter>

#include <mutex>

namespace {

const char* const kModuleKey = "Spectrogram";

// The module key is both the text key of the instrument's name and the prefix of its language
// section.
QString Key()
{
    return QString::fromLatin1(kModuleKey);
}

class CSpectrogramApp : public CAObserver {
public:
    CSpectrogramApp() { SetOwnProfileName(QStringLiteral("Spectrogram")); }
    ~CSpectrogramApp() override
    {
        // Detaches from the hub first, so no Update arrives during teardown; Uninit deletes
        // widgets, so it runs only while a Qt application still exists.
        AttachTo(nullptr);
        if (QCoreApplication::instance())
            Uninit();
    }

    void InitInstance()
    {
        // Nothing is made twice, nothing after Uninit, and nothing without a QApplication, since
        // widgets need one.
        if (m_pPage || m_uninitialised || !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return;
        auto* page = new CSgShow(m_settings);
        page->hide();
        // The panel holds the page pointer, so the page comes first; both stay hidden until the
        // host reparents them.
        m_pPanel = new CSgPanel(m_settings, page);
        m_pPanel->hide();
        // The publishing thread reads m_pPage under this lock, so it is set last, once page and
        // panel are complete.
        std::lock_guard guard(m_pageLock);
        m_pPage = page;
    }

    void Update(void* pMessage) override
    {
        const auto* header = static_cast<const stMsgHeader*>(pMessage);
        if (!header)
            return;
        if (header->byClass == ZV_MSG_DATAFRAME) {
            // The lock is held through OnFrame, so Uninit cannot delete the page while a frame is
            // handed over.
            std::lock_guard guard(m_pageLock);
            if (m_pPage)
                m_pPage->OnFrame(*static_cast<const stDataFrame*>(pMessage));
            return;
        }
        if (header->byClass == ZV_MSG_PARAMETER && header->byKind == ZV_KIND_CAPTURE) {
            // The source follows the capture panel's choice.
            const int source = static_cast<const stCapturePara*>(pMessage)->wChannels == ZV_CHANNELS_GENERATOR
                                   ? ZV_SOURCE_GENERATOR
                                   : ZV_SOURCE_SOUNDCARD;
            if (m_pPanel)
                QMetaObject::invokeMethod(m_pPanel, [panel = m_pPanel, source] { panel->FollowSource(source); });
            return;
        }
        const int command = ApplySystemCommand(pMessage);
        if (command != ZV_SYSCMD_RESET && command != ZV_SYSCMD_RELOAD)
            return;
        // Reset loads defaults and writes every key back; reload reads every key from the store
        // and writes nothing. Both are clamped under the lock, and the panel and display are
        // refreshed after it is released, since SettingsChanged takes the settings lock.
        stSpectrogramPara copy;
        {
            std::lock_guard guard(m_settings.Lock());
            if (command == ZV_SYSCMD_RESET)
                m_settings.Para().SetDefaults();
            else
                m_settings.Para().LoadAll();
            ClampToRanges(m_settings.Para());
            copy = m_settings.Para();
        }
        if (command == ZV_SYSCMD_RESET)
            copy.SaveAll();
        if (m_pPanel)
            m_pPanel->RefreshControls();
        if (m_pPage)
            m_pPage->SettingsChanged();
    }

    QWidget* GetPage(QWidget* pParent, CAControl* pHub)
    {
        InitInstance();
        // Clearing Qt::Window makes the page an embedded child of the host's widget rather than a
        // top-level window.
        if (m_pPage && pParent)
            m_pPage->setParent(pParent, m_pPage->windowFlags() & ~Qt::Window);
        // Attached after the page exists, so the first frames have somewhere to go.
        AttachTo(pHub);
        return m_pPage;
    }

    QWidget* GetCtlPanel(QWidget* pParent)
    {
        InitInstance();
        if (m_pPanel && pParent)
            m_pPanel->setParent(pParent, m_pPanel->windowFlags() & ~Qt::Window);
        return m_pPanel;
    }

    CButtonST* GetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
    {
        InitInstance();
        // Each call replaces the earlier button.
        delete m_pButton;
        m_pButton = new CButtonST(pParent);
        m_pButton->setObjectName(QString::number(nID));
        if (pRect)
            m_pButton->setGeometry(*pRect);
        m_pButton->SetBitmaps(Picture(false), Picture(true));
        m_pButton->SetTooltipText(LookupText(Key()), true);
        m_pButton->show();
        return m_pButton;
    }

    int GetInfo(stMMInfo* pInfo) const
    {
        // Answers without making the page or panel; only the interface number and the translated
        // name are filled.
        if (!pInfo)
            return 0;
        pInfo->dwInterface = ZV_INTERFACE_NUMBER;
        pInfo->strName = LookupText(Key());
        return 0;
    }

    int SetInfo(const stMMInfo* pInfo)
    {
        InitInstance();
        if (!pInfo)
            return 0;
        // The section is the module key joined to the language, e.g. "Spectrogram_English" for a
        // language of "English".
        SetLanguageSection(Key() + QLatin1Char('_') + pInfo->strLanguage);
        if (m_pPanel)
            m_pPanel->Retext();
        if (m_pButton)
            m_pButton->SetTooltipText(LookupText(Key()), true);
        if (m_pPage)
            m_pPage->update();
        return 0;
    }

    int Uninit()
    {
        // Set first so InitInstance never rebuilds the instrument after this.
        m_uninitialised = true;
        delete m_pButton;
        m_pButton = nullptr;
        CSgShow* page;
        {
            // The publishing thread finds no page from here on.
            std::lock_guard guard(m_pageLock);
            page = m_pPage;
            m_pPage = nullptr;
        }
        // The panel goes before the page, whose pointer it holds; deleting the page stops and
        // joins its worker.
        delete m_pPanel;
        m_pPanel = nullptr;
        delete page;
        return 0;
    }

    // The page's picture and data for the File menu.
    int Export(stMMExport* pExport)
    {
        InitInstance();
        switch (pExport->dwCommand) {
        case ZV_EXPORT_QUERY: {
            bool data = false;
            if (m_pPage) {
                std::lock_guard guard(m_pPage->Intake().PictureLock());
                data = SpectrogramHasData(m_pPage->Intake().Picture());
            }
            // A picture can be exported once the page exists; data only when the picture holds
            // some.
            pExport->dwCaps = (m_pPage ? ZV_EXPORT_CAN_PICTURE : 0u) | (data ? ZV_EXPORT_CAN_DATA : 0u);
            pExport->dataFilters = QStringList{QStringLiteral("CSV (*.csv)")};
            pExport->strError.clear();
            return 0;
        }
        case ZV_EXPORT_PICTURE:
            return ExportGrab(m_pPage, pExport);
        case ZV_EXPORT_DATA: {
            if (!m_pPage)
                return ExportAnswer(pExport, ExportText("The instrument has no display yet."));
            const std::uint8_t channel = m_settings.Snapshot().byChannel;
            // One column name per pane, matching the channel letters the display shows.
            const std::vector<std::string> names = channel == ZV_SG_CHANNEL_BOTH ? std::vector<std::string>{"A", "B"}
                                                   : channel == ZV_SG_CHANNEL_B ? std::vector<std::string>{"B"}
                                                                                : std::vector<std::string>{"A"};
            CSgIntake& intake = m_pPage->Intake();
            // A copy, so the worker is not held up while the file is written.
            CSgPicture picture;
            {
                std::lock_guard guard(intake.PictureLock());
                picture = intake.Picture();
            }
            return ExportAnswer(pExport, WriteSpectrogramCsv(pExport->strPath, picture, intake.Rate(),
                                                             intake.Logarithmic(), names));
        }
        default:
            return ExportUnknownCommand(pExport);
        }
    }

private:
    // The button's pictures, drawn for this project: coloured time-frequency cells.
    static QPixmap Picture(bool pressed)
    {
        QPixmap pix(40, 40);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 40, 80), 2));
        p.setBrush(pressed ? QColor(40, 20, 50) : QColor(20, 12, 30));
        p.drawRoundedRect(QRectF(2, 4, 36, 32), 4, 4);
        p.setPen(Qt::NoPen);
        for (int x = 0; x < 7; ++x) {
            for (int y = 0; y < 6; ++y) {
                // A rising line of bright cells over a dim floor.
                const int d = std::abs((5 - y) - x * 5 / 6);
                const int level = d == 0 ? 255 : d == 1 ? 150 : 50;
                p.setBrush(QColor(level, level * 2 / 3, pressed ? 200 - level / 2 : 120 - level / 3));
                p.drawRect(QRectF(6 + x * 4, 8 + y * 4, 3.5, 3.5));
            }
        }
        return pix;
    }

    CSgSettings m_settings;
    std::mutex m_pageLock;
    CSgShow* m_pPage = nullptr;
    CSgPanel* m_pPanel = nullptr;
    CButtonST* m_pButton = nullptr;
    bool m_uninitialised = false;
};

CSpectrogramApp& App()
{
    // One instance for the whole library, made on first use.
    static CSpectrogramApp app;
    return app;
}
[[maybe_unused]] CSpectrogramApp& kLoaded = App();   // created when the library loads

} // namespace

ZV_PLUGIN_EXPORT QWidget* MMGetPage(QWidget* pParent, CAControl* pHub)
{
    return App().GetPage(pParent, pHub);
}

ZV_PLUGIN_EXPORT CButtonST* MMGetButton(const QRect* pRect, QWidget* pParent, unsigned int nID)
{
    return App().GetButton(pRect, pParent, nID);
}

ZV_PLUGIN_EXPORT QWidget* MMGetTopPanel(QWidget*, CAControl*)
{
    // This plug-in offers no top panel.
    return nullptr;
}

ZV_PLUGIN_EXPORT QWidget* MMGetCtlPanel(QWidget* pParent, CAControl*)
{
    return App().GetCtlPanel(pParent);
}

ZV_PLUGIN_EXPORT int MMGetInfo(stMMInfo* pInfo)
{
    return App().GetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMSetInfo(stMMInfo* pInfo)
{
    return App().SetInfo(pInfo);
}

ZV_PLUGIN_EXPORT int MMUninit()
{
    // The help viewer closes before the instrument is torn down.
    CloseHelpViewer();
    const int result = App().Uninit();
    // The worker has stopped with the page: the window tables go now, not at an
    // unknown point of static clean-up.
    ReleaseWindowTables();
    ReleaseTextKeys();
    return result;
}

ZV_PLUGIN_EXPORT int MMExport(stMMExport* pExport)
{
    // A null request returns 1 without touching the instrument.
    return pExport ? App().Export(pExport) : 1;
}
