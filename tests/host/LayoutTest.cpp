// Every control of every instrument is reachable at 800 x 600 and at the
// window's minimum size, in the three languages: the shipped plug-ins in a real
// main window (offscreen), each instrument shown in turn, and every control of
// its strips checked for lying inside its strip, at its full size, clear of the
// others; and every instrument button inside the button column.
#include "ButtonST.h"
#include "HostText.h"
#include "HubAccess.h"
#include "MainFrame.h"
#include "ModuleHelper.h"
#include "ProfileApp.h"
#include "TextTable.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QAbstractItemView>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBrowser>

#include "HelpLauncher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The widgets a user works with or reads in a strip: lists, buttons, spin
// edits, labels with text; not the parts inside one of them.
std::vector<QWidget*> ControlsOf(QWidget* strip)
{
    std::vector<QWidget*> found;
    for (QWidget* w : strip->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(strip))
            continue;
        const bool control = qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractButton*>(w) ||
                             w->inherits("CSpineditctrl") ||
                             (qobject_cast<QLabel*>(w) && !qobject_cast<QLabel*>(w)->text().isEmpty());
        if (!control)
            continue;
        bool inner = false;
        for (QWidget* p = w->parentWidget(); p && p != strip; p = p->parentWidget())
            inner |= qobject_cast<QComboBox*>(p) || p->inherits("CSpineditctrl") || qobject_cast<QAbstractButton*>(p);
        if (!inner)
            found.push_back(w);
    }
    return found;
}

std::string Describe(QWidget* w)
{
    std::ostringstream s;
    s << w->metaObject()->className() << " \"" << w->objectName().toStdString() << "\"";
    if (auto* l = qobject_cast<QLabel*>(w))
        s << " '" << l->text().toStdString() << "'";
    if (auto* c = qobject_cast<QComboBox*>(w))
        s << " '" << c->currentText().toStdString() << "'";
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        s << " '" << b->text().toStdString() << "'";
    return s.str();
}

class Layout : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("XDG_CONFIG_HOME", s_config.path().toLocal8Bit().constData(), 1);
        // The texts beside the program, where the plug-ins look for them.
        const fs::path here = fs::path(ExecutableFilePath().toStdString()).parent_path();
        fs::copy_file(fs::path(ZV_OUT_DIR) / "mmlng.dat", here / "mmlng.dat", fs::copy_options::overwrite_existing);
        for (const auto& e : fs::directory_iterator(ZV_OUT_DIR))
            if (e.path().extension() == ".html")
                fs::copy_file(e.path(), here / e.path().filename(), fs::copy_options::overwrite_existing);
        s_store = std::make_unique<CSettingsProfile>(QStringLiteral("Halvercorn Zentavia Layout"));
        SetProfileOwner(s_store.get());
        s_modules = std::make_unique<CDllHelper>(std::string(ZV_OUT_DIR) + "/");
        s_frame = std::make_unique<CMainFrame>(s_modules.get(), TheHub(), s_store.get());
        s_frame->InitialUpdate();
        s_frame->show();
        s_frame->SelectInstrument(nullptr);
    }
    static void TearDownTestSuite()
    {
        CloseHelpViewer();
        s_frame->DisconnectPlugins();
        s_frame.reset();
        s_modules.reset();
    }
    // Runs the event loop until the window's layout has settled: a panel that
    // takes other rows asks its strip for another height, which lays the
    // panes out again, one posted request after another. Settled is two passes
    // in a row that move nothing.
    static void Settle()
    {
        auto places = [] {
            std::vector<QRect> v;
            for (QWidget* w : s_frame->findChildren<QWidget*>())
                v.push_back(w->isVisible() ? QRect(w->mapTo(s_frame.get(), QPoint(0, 0)), w->size()) : QRect());
            return v;
        };
        std::vector<QRect> before = places();
        for (int quiet = 0, passes = 0; quiet < 2 && passes < 50; ++passes) {
            QApplication::processEvents();
            std::vector<QRect> now = places();
            quiet = now == before ? quiet + 1 : 0;
            before = std::move(now);
        }
    }
    // Checks the shown instrument's strips and the button column.
    static void CheckShown(const std::string& where)
    {
        QWidget* central = s_frame->centralWidget();
        QWidget* top = s_frame->findChild<QWidget*>(QStringLiteral("CCaptureView"));
        QWidget* bottom = s_frame->findChild<QWidget*>(QStringLiteral("CControlView"));
        QWidget* buttons = s_frame->findChild<QWidget*>(QStringLiteral("CFormMenuView"));
        QWidget* view = s_frame->findChild<QWidget*>(QStringLiteral("CCorvantaView"));
        ASSERT_TRUE(top && bottom && buttons && view);
        EXPECT_GE(view->height(), 100) << where << ": the instrument view is squeezed";
        int checked = 0;
        for (QWidget* strip : {top, bottom}) {
            const QRect stripRect = strip->rect();
            const std::vector<QWidget*> controls = ControlsOf(strip);
            for (std::size_t i = 0; i < controls.size(); ++i) {
                QWidget* w = controls[i];
                const QRect r(w->mapTo(strip, QPoint(0, 0)), w->size());
                ++checked;
                EXPECT_TRUE(stripRect.contains(r)) << where << ": " << Describe(w) << " at "
                    << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << " leaves its strip of "
                    << stripRect.width() << "x" << stripRect.height();
                // Lists, buttons and labels are as wide as their text needs.
                const bool wrapping = qobject_cast<QLabel*>(w) && qobject_cast<QLabel*>(w)->wordWrap();
                if (!wrapping && (qobject_cast<QComboBox*>(w) || qobject_cast<QLabel*>(w) ||
                                  qobject_cast<QAbstractButton*>(w)) && !w->inherits("CButtonST")) {
                    EXPECT_GE(w->width() + 1, w->minimumSizeHint().width()) << where << ": " << Describe(w) << " is cut";
                }
                for (std::size_t j = 0; j < i; ++j) {
                    const QRect o(controls[j]->mapTo(strip, QPoint(0, 0)), controls[j]->size());
                    EXPECT_FALSE(r.intersects(o)) << where << ": " << Describe(w) << " overlaps " << Describe(controls[j]);
                }
            }
        }
        EXPECT_GT(checked, 5) << where;
        for (QWidget* b : buttons->findChildren<CButtonST*>()) {
            const QRect r(b->mapTo(buttons, QPoint(0, 0)), b->size());
            EXPECT_TRUE(buttons->rect().contains(r)) << where << ": instrument button " << Describe(b) << " is out of reach";
        }
        EXPECT_TRUE(central->rect().contains(QRect(bottom->mapTo(central, QPoint(0, 0)), bottom->size()))) << where;
    }

    static inline QTemporaryDir s_config;
    static inline std::unique_ptr<CSettingsProfile> s_store;
    static inline std::unique_ptr<CModuleHelper> s_modules;
    static inline std::unique_ptr<CMainFrame> s_frame;
};

TEST_F(Layout, EveryControlOfEveryInstrumentIsReachableAt800x600AndTheMinimumSize)
{
    ASSERT_GE(s_frame->ButtonCount(), 5) << "the shipped instruments";
    QWidget* buttons = s_frame->findChild<QWidget*>(QStringLiteral("CFormMenuView"));
    QWidget* response = nullptr;
    for (stMMDll* m : s_modules->Modules())
        if (m->pCtlPanel && m->pCtlPanel->objectName() == QStringLiteral("ResponsePanel"))
            response = m->pCtlPanel;
    ASSERT_NE(response, nullptr) << "the response instrument is loaded";
    for (int id : {1, 2, 4}) {
        const stLanguage lang = LanguageById(id);
        s_frame->SwitchLanguage(lang);
        Settle();
        // The response panel flows into rows: the window's narrowest width holds
        // its widest group, and there its controls take more than one row.
        EXPECT_TRUE(response->hasHeightForWidth()) << lang.strCode.toStdString();
        EXPECT_LE(response->minimumSizeHint().width(), ZV_MIN_WINDOW_WIDTH) << lang.strCode.toStdString();
        EXPECT_GT(response->heightForWidth(ZV_MIN_WINDOW_WIDTH), response->sizeHint().height())
            << lang.strCode.toStdString() << ": the controls wrap at the narrowest width";
        int responseChecks = 0;
        EXPECT_LE(s_frame->minimumWidth(), 800) << lang.strCode.toStdString();
        EXPECT_LE(s_frame->minimumHeight(), 600) << lang.strCode.toStdString() << ": 800 x 600 fits the minimum";
        RecordProperty("minimum_" + lang.strCode.toStdString(),
                       std::to_string(s_frame->minimumWidth()) + "x" + std::to_string(s_frame->minimumHeight()));
        for (const QSize size : {QSize(800, 600), QSize(0, 0)}) {
            const QSize want = size.isEmpty() ? s_frame->minimumSize() : size;
            s_frame->resize(want);
            Settle();
            ASSERT_EQ(s_frame->size(), want);
            for (CButtonST* b : buttons->findChildren<CButtonST*>()) {
                s_frame->SelectInstrument(b);
                Settle();
                const std::string where = lang.strCode.toStdString() + " " + std::to_string(want.width()) + "x" +
                                          std::to_string(want.height()) + " " + b->toolTip().toStdString();
                CheckShown(where);
                responseChecks += response->isVisible() && response->parentWidget() &&
                                  response->parentWidget()->objectName() == QStringLiteral("CControlView");
            }
        }
        EXPECT_EQ(responseChecks, 2) << lang.strCode.toStdString() << ": the response panel at both sizes";
    }
}

// With ZV_LAYOUT_SHOTS naming a folder: the English workbench at 800 x 600
// with the scope's trigger-mode list and the analyzer's type list open, and the
// help window, as PNG files there (for the documentation).
TEST_F(Layout, PicturesForTheDocumentation)
{
    const char* folder = std::getenv("ZV_LAYOUT_SHOTS");
    if (!folder)
        GTEST_SKIP() << "ZV_LAYOUT_SHOTS is not set";
    const QString out = QString::fromLocal8Bit(folder) + QLatin1Char('/');
    s_frame->SwitchLanguage(LanguageById(1));
    s_frame->resize(800, 600);
    QApplication::processEvents();
    auto show = [&](const char* plugin) {
        for (stMMDll* m : s_modules->Modules())
            if (m->pButton && m->strPath.find(plugin) != std::string::npos)
                s_frame->SelectInstrument(m->pButton);
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents();
    };
    // The frame with a list opened over it.
    auto withList = [&](QComboBox* list, const QString& file) {
        ASSERT_NE(list, nullptr);
        list->showPopup();
        QApplication::processEvents();
        QWidget* popup = list->view()->window();
        QImage canvas = s_frame->grab().toImage();
        QPainter p(&canvas);
        p.drawPixmap(popup->mapToGlobal(QPoint(0, 0)) - s_frame->mapToGlobal(QPoint(0, 0)), popup->grab());
        p.end();
        EXPECT_TRUE(canvas.save(out + file));
        list->hidePopup();
    };
    show("Wavrel");
    EXPECT_TRUE(s_frame->grab().save(out + QStringLiteral("workbench-800x600.png")));
    withList(s_frame->findChild<QComboBox*>(QStringLiteral("1005")), QStringLiteral("scope-trigger-list.png"));
    show("Lumetra");
    withList(s_frame->findChild<QComboBox*>(QStringLiteral("3013")), QStringLiteral("analyzer-type-list.png"));
    ASSERT_TRUE(ShowHelpTopic(LookupText(QStringLiteral("IDLNG_HELPDOC_TOPIC"))));
    QTextBrowser* help = HelpViewer();
    ASSERT_NE(help, nullptr);
    help->resize(760, 560);
    QApplication::processEvents();
    EXPECT_TRUE(help->grab().save(out + QStringLiteral("help-window.png")));
    help->close();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
