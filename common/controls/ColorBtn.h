// CColorBtn: a push button showing a colour swatch with its caption on top.
// Clicking it opens CColorWnd; the chosen colour becomes the button's colour and
// the button tells its parent through the signals below (each carries the
// button's control identifier). A chosen colour sends, in order, ColourCloseUp,
// ColourSelEndOk and ColourChosen; a cancel sends ColourCloseUp and
// ColourSelEndCancel with the colour the popup opened with. Notification(code,
// colour, id) repeats every one of them with its code (ZV_CPN_...).
//
// The caption colour follows the face colour (autoText): black on a mid grey,
// otherwise the face colour with all 24 bits inverted. The button carries a
// tooltip and a status-bar prompt like the value controls. User-interface thread.
#pragma once
#include "ColorWnd.h"
#include "HoverTip.h"
#include "ZvTypes.h"

#include <QPointer>
#include <QPushButton>

class CColorBtn : public QPushButton {
    Q_OBJECT
public:
    explicit CColorBtn(QWidget* pParent = nullptr, int nCtrlId = 0);
    ~CColorBtn() override;

    // The caption colour for a face colour: black when each component's upper
    // hexadecimal digit is 7 or 8 (a mid grey), otherwise the colour inverted.
    static COLORREF CaptionContrast(COLORREF crFace);

    // The text of the popup's custom-colour box, shared by every button of this
    // library: the translation of "Custom Color...", taken when a button is made;
    // set it again after a language change.
    static void SetCustomText(const QString& text);
    static QString CustomText();

    // With autoText: face = colour, caption = its contrast. Without: mode 1 sets
    // the text colour, any other mode the face colour.
    void SetColour(COLORREF crColour);
    // The text colour when mode is 1, otherwise the face colour.
    COLORREF GetColour() const;

    void SetTipText(const QString& text, bool bActivate = true);
    void SetPrompt(const QString& text, bool bClearOnLeave = true);

    void SetDlgCtrlID(int nId) { m_ctrlId = nId; }
    int GetDlgCtrlID() const { return m_ctrlId; }
    // The text of an optional default-colour box in the popup; empty: no box.
    void SetDefaultText(const QString& text) { m_defaultText = text; }
    void SetTrackSelection(bool bTrack) { m_trackSelection = bTrack; }
    bool TrackSelection() const { return m_trackSelection; }
    void SetShowArrow(bool bShow);
    bool ShowArrow() const { return m_showArrow; }
    void SetAutoText(bool bAuto) { m_autoText = bAuto; }
    bool AutoText() const { return m_autoText; }
    void SetMode(int nMode) { m_mode = nMode; }
    int Mode() const { return m_mode; }

    COLORREF FaceColour() const { return m_faceColour; }
    COLORREF TextColour() const { return m_textColour; }
    bool IsPopupOpen() const { return m_popupOpen; }
    // The open popup, otherwise null.
    CColorWnd* Popup() const { return m_popup.data(); }
    QRect ArrowRect() const { return m_arrowRect; }
    const CHoverTip& Hover() const { return m_hover; }

    // Messages from the popup (ZV_CPN_SELCHANGE, _SELENDOK, _SELENDCANCEL).
    void PopupMessage(int nCode, COLORREF crColour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void ColourSelChange(COLORREF crColour, int nCtrlId);
    void ColourDropDown(COLORREF crColour, int nCtrlId);
    void ColourCloseUp(COLORREF crColour, int nCtrlId);
    void ColourSelEndOk(COLORREF crColour, int nCtrlId);
    void ColourSelEndCancel(COLORREF crColour, int nCtrlId);
    // The command after a chosen colour (code 5); read GetColour.
    void ColourChosen(int nCtrlId);
    void Notification(int nCode, COLORREF crColour, int nCtrlId);

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    void FixSize();
    void OpenPopup();
    void Send(int nCode, COLORREF crColour);

    CHoverTip m_hover;
    QString m_defaultText;
    bool m_popupOpen = false;
    bool m_trackSelection = false;
    bool m_showArrow = false;
    bool m_autoText = true;
    COLORREF m_faceColour;
    COLORREF m_textColour;
    int m_mode = 2;
    QRect m_arrowRect;
    int m_arrowWidth = 0;
    int m_arrowHeight = 0;
    int m_ctrlId = 0;
    QPointer<CColorWnd> m_popup;
};
