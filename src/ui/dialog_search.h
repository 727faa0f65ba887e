// The search run behind the list dialogs: the search, then one row per shown
// device in the dialog's list, sorted, and the host notified.
#pragma once

#include <atomic>
#include <memory>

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
//
// With `earlyRows`, each device that passes the filters is posted to the
// dialog as its first answer is taken, so rows appear while the search runs
// (with the interface-kind filter on, only devices it does not probe); once
// the workers have ended the posted rows are flushed and the list is made
// again from the whole run, filtered, sorted and selected as without them.
// `earlyRowsShown`, when given, is cleared right after the flush: the list
// holds no early row from then on.
int RunDialogSearch(DialogSession& session, int hideUnconfigured, const discovery::SearchQuery& query,
                    discovery::SearchNetwork& network, DialogPort* earlyRows = nullptr,
                    std::atomic<bool>* earlyRowsShown = nullptr);

// Adds a found row at the end of the list, which then owns its tag; false
// when the list refused it (the row and its tag are freed).
bool ShowFoundRow(ListViewPort& list, std::unique_ptr<FoundRow> row);

}  // namespace dravenix::ui
