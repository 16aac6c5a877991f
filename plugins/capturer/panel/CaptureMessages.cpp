/*
 * Turns a capture start result into a language-table key, and that key, or the loss of the device,
 * into the text shown to the user. Only the catch-all key carries the numeric result, through a
 * format looked up with an English fallback.
 */
#include "CaptureMessages.h"

#include "TextTable.h"

QString StartFailureKey(MMRESULT nResult)
{
    switch (nResult) {
    case ZV_MMSYSERR_BADDEVICEID:
        return QStringLiteral("IDLNG_CAPTURE_NODEVICE");
    case ZV_MMSYSERR_ALLOCATED:
        return QStringLiteral("IDLNG_CAPTURE_BUSY");
    case ZV_WAVERR_BADFORMAT:
    case ZV_MMSYSERR_INVALPARAM:
        return QStringLiteral("IDLNG_CAPTURE_BADFORMAT");
    case ZV_MMSYSERR_NODRIVER:
        return QStringLiteral("IDLNG_CAPTURE_NODRIVER");
    case ZV_MMSYSERR_NOMEM:
        return QStringLiteral("IDLNG_CAPTURE_NOMEM");
    default:
        return QStringLiteral("IDLNG_CAPTURE_FAILED");
    }
}

QString StartFailureText(MMRESULT nResult)
{
    const QString key = StartFailureKey(nResult);
    // Known causes have a fixed text; only the catch-all needs the code filled in.
    if (key != QLatin1String("IDLNG_CAPTURE_FAILED"))
        return LookupText(key);
    const QString format =
        LookupFormat(key, QStringLiteral("Capture could not be started (error %u)."));
    return QString::asprintf(format.toUtf8().constData(), static_cast<unsigned>(nResult));
}

QString DeviceLostText()
{
    return LookupText(QStringLiteral("IDLNG_CAPTURE_LOST"));
}
