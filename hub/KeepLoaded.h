// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Marks the shared library that holds pAnyAddress never to be unloaded. A thread
// left to run that library's code (a device stop that hung, a drawing that did
// not end in time, a planner that works until the process ends) must still find
// it mapped after the host's last dlclose. Pass the address of something with
// internal linkage, so that it names the caller's own library. Harmless in a
// program: the main executable is never unloaded anyway.
void KeepLibraryLoaded(const void* pAnyAddress);
