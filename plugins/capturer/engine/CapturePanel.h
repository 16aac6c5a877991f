// What the capture observer needs of its top panel. The panel implements it and
// hands itself to CDataCapture::SetPanel; every call comes on the thread that
// sent the hub message, the user-interface thread.
#pragma once
#include <cstdint>

class CCapturePanel {
public:
    virtual ~CCapturePanel() = default;
    // Re-applies the channel selection, as if the current entry of the channel
    // list had been picked again.
    virtual void OnChannelSelect() = 0;
    // Puts the defaults into the panel's records, writes them to the store, reloads.
    virtual void RestoreDefaults() = 0;
    // Reads the settings from the store and shows them.
    virtual void Reload() = 0;
    // The device of start number nSession stopped delivering (nError says why).
    // The exception to the thread rule above: it comes on the capture's
    // completion thread, inside a delivery, and must neither wait for the
    // user-interface thread nor stop capture itself; the panel hands it over to
    // its own thread.
    virtual void CaptureLost(unsigned nSession, std::uint32_t nError) {}
};
