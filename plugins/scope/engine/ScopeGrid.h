// The background layer of the oscilloscope: background, 21 horizontal grid lines,
// the time divisions (20 fixed divisions in "Lissajous"), the voltage scale of
// each channel in its colour, the zero lines, the time scale and the trigger
// marker in the contrast colour of the background. Pure drawing on an image; the
// display calls it under its paint lock.
#pragma once
#include "ScopeRecords.h"

#include <QImage>
#include <QString>
#include <vector>

struct stGridInput {
    stShowPara show;
    std::int32_t trigDelay = 0;
    double sampleRate = 44100;
    int curChannels = 2;
    stChannelPara channel[2] = {stChannelPara(0), stChannelPara(1)};
};

struct stGridLabel {
    QString text;
    int x = 0, y = 0;
    COLORREF colour = 0;
};

struct stGridResult {
    std::vector<stGridLabel> labels;   // in drawing order: voltage, then time labels
    int markerX = -1;                  // column of the trigger marker, -1 when not drawn
    COLORREF markerColour = 0;
};

// The time base: a nominal division of 60 pixels, snapped to one significant
// digit. pxPerDiv is the real division width; unit 0 μs, 1 ms, 2 s, and
// unitScale turns milliseconds into that unit.
struct stTimeScale {
    double msPerDiv = 0;
    double delayMs = 0;
    double pxPerDiv = 0;
    int unit = 1;
    double unitScale = 1;
};
stTimeScale ComputeTimeScale(double sampleRate, double zoom, std::int32_t trigDelay);

// "-1.5V", "250mV": the value with the decimals its line step needs and the
// unit, no space.
QString GridLabelText(double value, double step, const char* unit);

stGridResult DrawGrid(QImage& layer, const stGridInput& in);
