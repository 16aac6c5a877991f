// The process's single data hub, created on first use.
#pragma once
#include "Observer.h"

CDataControl* TheHub();
// Destroys the hub (last of all at exit); the list is emptied without notice.
void ReleaseHub();
