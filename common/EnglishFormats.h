// The built-in English formats of the language keys that are printf formats.
// Callers pass them to LookupFormat with the key of the same name, so a
// translation is used only when it takes the same arguments, and the English
// text is used otherwise. The source table's English texts of these keys are the
// same (a test checks it).
#pragma once

// Oscilloscope readout strip: maximum, minimum, mean and RMS of a channel, in mV.
inline constexpr char kReadoutParamFormat[] = "Max %.1f mV  Min %.1f mV  Mean %.1f mV  RMS %.1f mV";
// Amplitude spectrum: the peak frequency in Hz.
inline constexpr char kReadoutParamAms[] = "Peak frequency: %.2f Hz";
// Cross-correlation: the lag of the peak in ms (positive when A lags B) and its value.
inline constexpr char kReadoutParamCcf[] = "Lag: %.3f ms  Correlation: %.4f";
// Phase alignment: the frequency of the largest phase difference in Hz, and the mean.
inline constexpr char kReadoutParamChf[] = "Largest phase difference at %.2f Hz  Mean: %.4f";
// Gain and phase: frequency of the largest gain in Hz, the gain, the phase in degrees.
inline constexpr char kReadoutParamGap[] = "Peak: %.2f Hz  Gain: %.4f  Phase: %.2f deg";
// Impulse response: the time of the extreme in ms and its value.
inline constexpr char kReadoutParamIpr[] = "Peak: %.3f ms  Value: %.4f";
// About box: the program version ("1.0.0.1") as the one string argument.
inline constexpr char kFormatAboutVersion[] = "Halvercorn Zentavia, version %s";
