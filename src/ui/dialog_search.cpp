#include "ui/dialog_search.h"

#include <memory>
#include <string>
#include <vector>

#include "platform/ipv4_text.h"
#include "snmp/community_settings.h"
#include "ui/list_rows.h"
#include "ui/strings.h"

namespace dravenix::ui {
namespace {

constexpr uint32_t kRequireOption0 = 1u, kRequireOption1 = 2u, kRequireOption2 = 4u, kHideBaseProduct = 8u;

// The feature word's requirements: bits 0 to 2 need a nonzero value, bit 3
// leaves out the base product.
bool MeetsOptions(const discovery::DeviceRecord& r, uint32_t mask) {
  if ((mask & kHideBaseProduct) && r.productCode == discovery::kProductCodeBase) return false;
  if ((mask & kRequireOption2) && r.option2Value == 0) return false;
  if ((mask & kRequireOption1) && r.option1Value == 0) return false;
  if ((mask & kRequireOption0) && r.option0Value == 0) return false;
  return true;
}

std::vector<uint32_t> AddressValues(const std::vector<std::string>& texts) {
  std::vector<uint32_t> values;
  for (const std::string& t : texts) {
    uint32_t v = 0;
    platform::ReadIpv4(t.c_str(), platform::Ipv4Reading::kLibrary, &v);
    values.push_back(v);
  }
  return values;
}

// Whether a device gets a row (the interface-kind probe aside) and what its
// address column says.
struct RowPlan {
  bool shown = false;
  bool needsAddress = false;
  bool probeKind = false;  // its kind is probed when the kind filter is on
  std::string address;
};

RowPlan PlanRow(const discovery::DeviceRecord& r, int hideUnconfigured, const discovery::SearchQuery& query,
                const std::vector<uint32_t>& locals, const std::string& unconfigured) {
  RowPlan plan;
  if (!MeetsOptions(r, query.extraMask)) return plan;
  const bool factory = r.ipAddress == discovery::kFactoryAddress;
  if (hideUnconfigured == 1 && factory) return plan;
  size_t mismatches = 0;
  for (uint32_t local : locals) mismatches += discovery::IsLinkLocalMismatch(r.ipAddress.c_str(), local);
  if (hideUnconfigured == 1 && mismatches == locals.size()) return plan;
  if (!discovery::PassesModelFilter(r, query.models)) return plan;
  plan.shown = true;
  // A link-local device some interface cannot reach is not probed: it stays in.
  plan.probeKind = mismatches == 0;
  plan.needsAddress = factory || mismatches > 0;
  plan.address = factory ? unconfigured : mismatches > 0 ? std::string("APIPA") : r.ipAddress;
  return plan;
}

std::unique_ptr<FoundRow> MakeRow(int32_t index, const discovery::DeviceRecord& r, const RowPlan& plan) {
  auto row = std::make_unique<FoundRow>();
  row->tag = std::make_unique<RowTag>(index, r, plan.needsAddress);
  row->cells[0] = DisplayText(r.nodeName);
  row->cells[1] = plan.address;
  row->cells[2] = DisplayText(r.modelName);
  row->cells[3] = DisplayText(r.location);
  row->cells[4] = discovery::FormatMacText(r);
  return row;
}

}  // namespace

bool ShowFoundRow(ListViewPort& list, std::unique_ptr<FoundRow> row) {
  if (row == nullptr || row->tag == nullptr) return false;
  const int at = list.InsertRow(list.Count(), row->cells[0], row->tag.get());
  if (at < 0) return false;
  row->tag.release();  // the row's item data now
  for (int c = 1; c < kColumnCount; ++c) list.SetCell(at, c, row->cells[c]);
  return true;
}

int RunDialogSearch(DialogSession& session, int hideUnconfigured, const discovery::SearchQuery& query,
                    discovery::SearchNetwork& network, DialogPort* earlyRows, std::atomic<bool>* earlyRowsShown) {
  // The broadcast and the kind probes after it use one pair of communities.
  const snmp::CommunityPin communities;
  ListViewPort& list = session.Rows();
  const std::string unconfigured = session.Text(IDS_UNCONFIGURED);
  discovery::SearchQuery runQuery = query;
  std::vector<uint32_t> earlyLocals;
  int32_t posted = 0;
  if (earlyRows != nullptr) {
    earlyLocals = AddressValues(network.LocalAddresses());
    // On a worker, serialised by the search, never after FindDevices returns:
    // this frame's values outlive every call.
    runQuery.onDevice = [&](const discovery::DeviceRecord& r) {
      const RowPlan plan = PlanRow(r, hideUnconfigured, query, earlyLocals, unconfigured);
      if (!plan.shown || (plan.probeKind && query.kindFilterOn)) return;
      earlyRows->PostFoundRow(MakeRow(posted++, r, plan));
    };
  }
  // Every posted row is in the list (or freed) before the list is made again.
  const auto flush = [&] {
    if (earlyRows != nullptr) earlyRows->FlushFoundRows();
    if (earlyRowsShown != nullptr) earlyRowsShown->store(false);
  };
  discovery::SearchRun run;
  try {
    run = discovery::FindDevices(runQuery, network);
  } catch (...) {
    // Its workers have ended: no row of this run may arrive after it.
    flush();
    throw;
  }
  flush();
  // Stopped: the dialog is going; its list is left as it is.
  if (query.Stopped()) return 0;
  const std::vector<std::string>& locals = run.localAddresses;
  if (run.status != 0 || locals.empty()) return 0;
  const std::vector<uint32_t> localValues = AddressValues(locals);
  ClearRows(list);

  int unconfiguredRows = 0;
  const discovery::DeviceList& devices = run.devices;
  for (size_t i = 0; i < devices.Size(); ++i) {
    const discovery::DeviceRecord& r = devices.At(i);
    const RowPlan plan = PlanRow(r, hideUnconfigured, query, localValues, unconfigured);
    if (!plan.shown) continue;
    if (plan.probeKind && !discovery::PassesKindFilter(r, query, network)) continue;
    if (!ShowFoundRow(list, MakeRow(static_cast<int32_t>(i), r, plan))) continue;
    if (plan.needsAddress) ++unconfiguredRows;
  }

  // Every text whole: the widest of header and cells decides each column.
  list.FitColumns();
  // An empty list says why; with no row there is nothing selected to report.
  list.SetEmptyText(session.Text(IDS_NO_DEVICES));
  if (list.Count() == 0) return unconfiguredRows;
  session.SortNewList();
  list.SelectAndFocus(0);
  session.Notify(NOTIFY_LIST_FILLED);
  const RowTag* first = list.Tag(0);
  session.Notify(first != nullptr && first->needsAddress ? NOTIFY_UNCONFIGURED_SELECTED : NOTIFY_CONFIGURED_SELECTED);
  return unconfiguredRows;
}

}  // namespace dravenix::ui
