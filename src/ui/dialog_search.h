// The search run behind the list dialogs: the search, then one row per shown
// device in the dialog's list, sorted, and the host notified.
#pragma once

#include "discovery/search_engine.h"
#include "ui/dialog_session.h"

namespace dravenix::ui {

constexpr int kDialogSearchWaitSeconds = 2;

// hideUnconfigured 1 leaves out devices at the factory address, and
// link-local devices that no local address can reach; 0 lists them with
// the unconfigured label (in the session's language) or "APIPA". The query's
// extra mask doubles as the feature word's requirements. Fills the session's
// rows and notifies its host. Runs on the dialog's search thread, which holds
// the search claim. Returns the number of rows that need an address.
int RunDialogSearch(DialogSession& session, int hideUnconfigured, const discovery::SearchQuery& query,
                    discovery::SearchNetwork& network);

}  // namespace dravenix::ui
