// What every plug-in does with the host's system command (kind 0): adopt the
// named settings owner, then reset or reload its own settings.
#pragma once
#include "DataFrame.h"
#include "ParamMessages.h"
#include "ProfileApp.h"

// Returns the command to carry out (ZV_SYSCMD_RESET or ZV_SYSCMD_RELOAD), or -1
// when there is none. A valid, non-null owner is adopted; a message whose command
// byte is marked valid but is neither command does nothing at all.
inline int ApplySystemCommand(const void* pMessage)
{
    const auto* pHeader = static_cast<const stMsgHeader*>(pMessage);
    if (pHeader->byClass != ZV_MSG_PARAMETER || pHeader->byKind != ZV_KIND_SYSTEM)
        return -1;
    const auto* pCmd = static_cast<const stSystemCmd*>(pMessage);
    const bool bCommand = (pCmd->dwFlags & ZV_SYSCMD_COMMAND_VALID) != 0;
    if (bCommand && pCmd->byCommand != ZV_SYSCMD_RESET && pCmd->byCommand != ZV_SYSCMD_RELOAD)
        return -1;
    if ((pCmd->dwFlags & ZV_SYSCMD_OWNER_VALID) && pCmd->pOwner)
        SetProfileOwner(pCmd->pOwner);
    return bCommand ? pCmd->byCommand : -1;
}
