// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeepLoaded.h"

#include <dlfcn.h>

void KeepLibraryLoaded(const void* pAnyAddress)
{
    Dl_info info{};
    // RTLD_NOLOAD only finds the library that is already mapped, and RTLD_NODELETE keeps it mapped
    // after dlclose.
    if (::dladdr(pAnyAddress, &info) != 0 && info.dli_fname)
        ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
