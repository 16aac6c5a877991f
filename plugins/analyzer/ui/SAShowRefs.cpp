// The display's references: keeping the shown traces, clearing them, and the
// messages the user sees about them.
#include "SAShow.h"

#include "LumetraCtl.h"

#include "ProfileApp.h"
#include "TextTable.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMainWindow>
#include <QStatusBar>

namespace {
QString Tr(const char* key)
{
    return LookupText(QString::fromLatin1(key));
}
} // namespace

// Replaces the whole set and loads it. Files that were skipped are reported by their count. The
// refused count is reset so that the next drawing reports refused references again.
void CSAShow::LoadReferences(const QString& folder)
{
    m_refs = zvsa::CSAReferences(folder);
    m_refs.Load();
    if (!m_refs.Skipped().isEmpty())
        ShowMessage(Tr("IDLNG_REF_SKIPPED").replace(QStringLiteral("%d"),
                                                    QString::number(m_refs.Skipped().size())));
    m_refused = 0;
}

void CSAShow::ShowMessage(const QString& text)
{
    m_lastMessage = text;
    // Only a top-level QMainWindow shows the text, for 8 seconds. Otherwise the text is kept only
    // as the last message.
    if (auto* frame = qobject_cast<QMainWindow*>(window()))
        frame->statusBar()->showMessage(text, 8000);
}

void CSAShow::StoreReference()
{
    QString name;
    // The current time in milliseconds becomes the reference's creation time. The difference
    // setting finds the reference by this time. Store fills in the name.
    const auto result = m_refs.Store(LiveTraces(),
                                     QDateTime::currentMSecsSinceEpoch(), &name);
    switch (result) {
    case zvsa::CSAReferences::Result::Kept:
        ShowMessage(Tr("IDLNG_REF_STORED").replace(QStringLiteral("%s"), name));
        break;
    case zvsa::CSAReferences::Result::Full: ShowMessage(Tr("IDLNG_REF_FULL")); break;
    case zvsa::CSAReferences::Result::Nothing: ShowMessage(Tr("IDLNG_REF_NOTHING")); break;
    case zvsa::CSAReferences::Result::WriteFailed:
        ShowMessage(Tr("IDLNG_REF_WRITEFAILED").replace(QStringLiteral("%s"), m_refs.Folder()));
        break;
    }
    // This runs for every outcome, including a failed or refused store.
    ReferencesChanged();
}

void CSAShow::ReferencesChanged()
{
    // The background draws the kept references, the overlay may have lost its chosen reference,
    // and the panel's list and menu follow the items.
    DrawBackground();
    UpdateOverlay();
    update();
    if (m_pCtl)
        m_pCtl->RefreshReferenceControls();
}

void CSAShow::ClearReference(int index)
{
    // A negative index removes everything and gives a message. Removing one reference gives no
    // message. A failed removal returns with nothing redrawn.
    if (index < 0) {
        m_refs.RemoveAll();
        ShowMessage(Tr("IDLNG_REF_CLEARED"));
    } else if (!m_refs.Remove(index)) {
        return;
    }
    ReferencesChanged();
}

namespace {
const QString kSection = QStringLiteral("SpectrumAnalyzer");
} // namespace

const stSAReference* CSAShow::ChosenReferenceItem() const
{
    // Searches by creation time and returns null once the chosen reference is gone. The pointer
    // points into the items and lasts only until they change.
    for (const stSAReference& r : m_refs.Items())
        if (r.created == m_diffChosen)
            return &r;
    return nullptr;
}

bool CSAShow::DifferenceShown() const
{
    const stSAReference* r = ChosenReferenceItem();
    // Every condition must hold: the difference is on, the reference exists, both are of the "AMS"
    // type, and the reference can be shown in the display's unit.
    return m_diffOn && r && r->set.type == ZV_STYPE_AMS && m_settings.Para().bySType == ZV_STYPE_AMS
        && zvsa::ShowableInUnit(r->set, m_settings.Para());
}

void CSAShow::LoadReferenceKeys()
{
    m_diffOn = ProfileOwner()->GetProfileInt(kSection, QStringLiteral("RefDifference"), 0) != 0;
    // The chosen time is stored as a string. A missing or unreadable value reads as 0.
    m_diffChosen = ProfileOwner()->GetProfileString(kSection, QStringLiteral("RefChosen"), QString()).toLongLong();
    m_diffRefusedTold = false;
    DrawBackground();
    UpdateOverlay();
    update();
}

void CSAShow::ResetReferenceKeys()
{
    // Defaults are written and then read back, so the state and the display follow the stored
    // keys.
    ProfileOwner()->WriteProfileInt(kSection, QStringLiteral("RefDifference"), 0);
    ProfileOwner()->WriteProfileString(kSection, QStringLiteral("RefChosen"), QString());
    LoadReferenceKeys();
}

void CSAShow::SetDifference(bool on)
{
    m_diffOn = on;
    m_diffRefusedTold = false;
    ProfileOwner()->WriteProfileInt(kSection, QStringLiteral("RefDifference"), on ? 1 : 0);
    // Turning the difference on when it cannot be drawn tells the user why. The flag records that
    // they were told.
    if (on && !DifferenceShown())
        ShowMessage(Tr("IDLNG_REF_DIFFNEEDSAMS"));
    m_diffRefusedTold = on && !DifferenceShown();
    RemoveMarkers();   // they stood on the other traces
    DrawBackground();
    UpdateOverlay();
    update();
}

void CSAShow::ChooseReference(qint64 created)
{
    m_diffChosen = created;
    ProfileOwner()->WriteProfileString(kSection, QStringLiteral("RefChosen"), QString::number(created));
    // While the difference is on, SetDifference runs again to check the new choice, give its
    // message and redraw. While it is off, the choice is only stored.
    if (m_diffOn)
        SetDifference(true);
}

stSATraceSet CSAShow::LiveTraces() const
{
    stSATraceSet set = zvsa::ShownTraces(m_intake.Plotted(), m_intake.Channel1Visible());
    // The window gives the unit's factor: a reference kept in one unit shows
    // in the other.
    set.window = m_intake.PlottedWindow();
    return set;
}

void CSAShow::UpdateOverlay()
{
    // Each analysis comes here: the traces are copied only for what needs them.
    const bool anyMarker = m_markers[0].placed || m_markers[1].placed;
    const bool showDifference = DifferenceShown();
    bool differenceDrawn = false;   // the marker set is then the difference
    // The set is emptied and filled again only when markers or the difference need it. This keeps
    // it empty otherwise, as MarkerTraces promises.
    m_markerSet = stSATraceSet();
    if (anyMarker || showDifference) {
        m_markerSet = LiveTraces();
        if (showDifference) {
            stSATraceSet difference = zvsa::DifferenceTraces(m_markerSet, *ChosenReferenceItem());
            // An empty difference leaves the live traces in the set, and the overlay gets no
            // difference to draw.
            differenceDrawn = !difference.Empty();
            if (differenceDrawn)
                m_markerSet = std::move(difference);
        }
    }
    // Markers stand on a series position: another type or block size moves
    // what it means, so they go.
    for (zvsa::stMarker& m : m_markers)
        if (m.placed && (m_markerSet.type != m_markerType || m.trace >= static_cast<int>(m_markerSet.traces.size())
                         || m_markerSet.traces[static_cast<std::size_t>(m.trace)].values.size()
                                != static_cast<std::size_t>(m_markerCount)))
            m = zvsa::stMarker();
    // The difference is passed only when it was drawn. Markers are always drawn on the marker set.
    m_renderer.DrawOverlay(m_settings.Para(), differenceDrawn ? &m_markerSet : nullptr, m_markerSet, m_markers);
}

void CSAShow::PlaceMarker(int which, QPoint at)
{
    // With no markers and no difference the set is empty, so the live traces are taken to pick
    // from.
    if (m_markerSet.Empty())
        m_markerSet = LiveTraces();
    const QSize size = m_renderer.Size();
    const zvsa::stMarker m = zvsa::PickMarker(m_markerSet, m_settings.Para(), size.width(),
                                              size.height(), at.x(), at.y());
    // A click that hits no trace leaves the earlier marker in place.
    if (!m.placed)
        return;
    m_markers[which & 1] = m;
    // The type and length are recorded for UpdateOverlay's check on each later analysis.
    m_markerType = m_markerSet.type;
    m_markerCount = static_cast<int>(m_markerSet.traces[static_cast<std::size_t>(m.trace)].values.size());
    // Both markers stand on series of one length (traces of one analysis).
    UpdateOverlay();
    update();
}

void CSAShow::RemoveMarkers()
{
    m_markers[0] = m_markers[1] = zvsa::stMarker();
    UpdateOverlay();
    update();
}

void CSAShow::mousePressEvent(QMouseEvent* pEvent)
{
    if (pEvent->button() == Qt::LeftButton || pEvent->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        // A left press both starts a drag and places marker 0. A right press only places marker 1.
        if (pEvent->button() == Qt::LeftButton)
            StartDrag(pEvent->position().x());
        PlaceMarker(pEvent->button() == Qt::LeftButton ? 0 : 1, pEvent->position().toPoint());
        pEvent->accept();
        return;
    }
    QWidget::mousePressEvent(pEvent);
}

void CSAShow::keyPressEvent(QKeyEvent* pEvent)
{
    // Escape with no marker placed goes on to the base class.
    if (pEvent->key() == Qt::Key_Escape && (m_markers[0].placed || m_markers[1].placed)) {
        RemoveMarkers();
        pEvent->accept();
        return;
    }
    QWidget::keyPressEvent(pEvent);
}
