// What every instrument's MMExport shares: the picture of a display widget,
// the file ending that picks a data format, and the answer codes.
// User-interface thread only.
#pragma once
#include "DataExport.h"
#include "PluginApi.h"

#include <QImage>
#include <QString>
#include <QWidget>

// The largest side a requested picture may have (a 8192 x 8192 image is 256 MB).
constexpr int kExportLargestSide = 8192;

// Returns 0, or 1 with the message in strError.
inline int ExportAnswer(stMMExport* pExport, const QString& error)
{
    pExport->strError = error;
    return error.isEmpty() ? 0 : 1;
}

// An empty text when the requested size is usable: empty (as on screen), or
// both sides from 1 to kExportLargestSide.
inline QString ExportSizeProblem(const QSize& size)
{
    if (size.width() <= 0 && size.height() <= 0)
        return QString();
    if (size.width() < 1 || size.height() < 1 || size.width() > kExportLargestSide
        || size.height() > kExportLargestSide)
        return ExportFormat("The picture size %d x %d is not usable: each side must be 1 to %d pixels.",
                            size.width(), size.height(), kExportLargestSide);
    return QString();
}

// Whether a requested size means "as on screen".
inline bool ExportAsShown(const QSize& size)
{
    return size.width() <= 0 && size.height() <= 0;
}

// The display as it is on screen; for another size, the screen picture scaled
// smoothly (for displays that cannot draw at another size), with a note saying
// so in strError (the answer is still 0).
inline int ExportGrab(QWidget* pDisplay, stMMExport* pExport)
{
    if (!pDisplay)
        return ExportAnswer(pExport, ExportText("The instrument has no display yet."));
    const QString bad = ExportSizeProblem(pExport->size);
    if (!bad.isEmpty())
        return ExportAnswer(pExport, bad);
    QImage shot = pDisplay->grab().toImage();
    // One image pixel per logical pixel, whatever the screen's scale.
    if (shot.size() != pDisplay->size())
        shot = shot.scaled(pDisplay->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shot.setDevicePixelRatio(1.0);
    pExport->strError.clear();
    if (!ExportAsShown(pExport->size) && pExport->size != shot.size()) {
        shot = shot.scaled(pExport->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        pExport->strError = ExportText("The display was drawn at its size on screen and scaled.");
    }
    pExport->image = shot;
    return 0;
}

// For displays that paint from their own size: a second display of the same
// state (made by the caller, never shown) drawn at the requested size, so the
// picture is drawn there and not scaled. As on screen when no size is asked for.
template <typename MakeDisplay>
int ExportDrawn(QWidget* pDisplay, stMMExport* pExport, MakeDisplay makeDisplay)
{
    if (!pDisplay || ExportAsShown(pExport->size))
        return ExportGrab(pDisplay, pExport);
    const QString bad = ExportSizeProblem(pExport->size);
    if (!bad.isEmpty())
        return ExportAnswer(pExport, bad);
    auto twin = makeDisplay();
    twin->setAttribute(Qt::WA_DontShowOnScreen);
    twin->resize(pExport->size);
    QImage shot = twin->grab().toImage();
    if (shot.size() != pExport->size)
        shot = shot.scaled(pExport->size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    shot.setDevicePixelRatio(1.0);
    pExport->image = shot;
    pExport->strError.clear();
    return 0;
}

inline bool ExportWantsFrd(const QString& path)
{
    return path.endsWith(QStringLiteral(".frd"), Qt::CaseInsensitive);
}

inline int ExportUnknownCommand(stMMExport* pExport)
{
    return ExportAnswer(pExport, ExportFormat("Unknown export command %u.", static_cast<unsigned>(pExport->dwCommand)));
}
