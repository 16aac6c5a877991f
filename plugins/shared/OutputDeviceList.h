// The output-device list of a panel that plays a signal: "Default device"
// first, then every output PortAudio offers. A kept device that is not present
// now stays listed and chosen, so that what plays (or fails) names it.
#pragma once
#include "AudioDevices.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QString>

inline void FillOutputDeviceList(QComboBox* list, const QString& kept, const QString& defaultText)
{
    QSignalBlocker block(list);
    list->clear();
    list->addItem(defaultText, QString());
    int nSelect = kept.isEmpty() ? 0 : -1;
    for (const stAudioDevice& d : AudioOutputDevices()) {
        const QString name = QString::fromStdString(d.strName);
        list->addItem(name, name);
        if (name == kept)
            nSelect = list->count() - 1;
    }
    if (nSelect < 0) {
        list->addItem(kept, kept);
        nSelect = list->count() - 1;
    }
    list->setCurrentIndex(nSelect);
}
