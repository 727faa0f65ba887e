// The search run behind the list dialogs: the search workers, then one row
// per shown device in the dialog's list, sorted, and the host notified.
#pragma once

#include "ui/ports.h"

namespace dravenix::ui {

constexpr int kDialogSearchWaitSeconds = 2;

// hideUnconfigured 1 leaves out devices at the factory address, and
// link-local devices that no local address can reach; 0 lists them with
// the unconfigured label or "APIPA".
void RunDialogSearch(ListViewPort& list, HostPort& host, int hideUnconfigured);

}  // namespace dravenix::ui
