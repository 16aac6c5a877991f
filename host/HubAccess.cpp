/*
 * The first TheHub call creates the hub; ReleaseHub destroys it, and a later TheHub creates a new
 * one.
 */
#include "HubAccess.h"

#include <memory>

namespace {
std::unique_ptr<CDataControl>& HubSlot()
{
    static std::unique_ptr<CDataControl> hub;
    return hub;
}
} // namespace

CDataControl* TheHub()
{
    auto& slot = HubSlot();
    if (!slot)
        slot = std::make_unique<CDataControl>();
    return slot.get();
}

void ReleaseHub()
{
    HubSlot().reset();
}
