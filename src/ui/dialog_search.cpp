#include "ui/dialog_search.h"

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

}  // namespace

int RunDialogSearch(DialogSession& session, int hideUnconfigured, const discovery::SearchQuery& query,
                    discovery::SearchNetwork& network) {
  // The broadcast and the kind probes after it use one pair of communities.
  const snmp::CommunityPin communities;
  ListViewPort& list = session.Rows();
  discovery::SearchRun run = discovery::FindDevices(query, network);
  // Stopped: the dialog is going; its list is left as it is.
  if (query.Stopped()) return 0;
  const std::vector<std::string>& locals = run.localAddresses;
  if (run.status != 0 || locals.empty()) return 0;
  std::vector<uint32_t> localValues;
  for (const std::string& l : locals) {
    uint32_t v = 0;
    platform::ReadIpv4(l.c_str(), platform::Ipv4Reading::kLibrary, &v);
    localValues.push_back(v);
  }
  ClearRows(list);

  int unconfiguredRows = 0;
  const std::string unconfigured = session.Text(IDS_UNCONFIGURED);
  const discovery::DeviceList& devices = run.devices;
  for (size_t i = 0; i < devices.Size(); ++i) {
    const discovery::DeviceRecord& r = devices.At(i);
    if (!MeetsOptions(r, query.extraMask)) continue;
    const bool factory = r.ipAddress == discovery::kFactoryAddress;
    if (hideUnconfigured == 1 && factory) continue;
    size_t mismatches = 0;
    for (uint32_t local : localValues) mismatches += discovery::IsLinkLocalMismatch(r.ipAddress.c_str(), local);
    if (hideUnconfigured == 1 && mismatches == localValues.size()) continue;
    if (!discovery::PassesModelFilter(r, query.models)) continue;
    // A link-local device some interface cannot reach is not probed: it stays in.
    if (mismatches == 0 && !discovery::PassesKindFilter(r, query, network)) continue;

    const bool needsAddress = factory || mismatches > 0;
    auto* tag = new RowTag(static_cast<int32_t>(i), r, needsAddress);
    const int row = list.InsertRow(list.Count(), DisplayText(r.nodeName), tag);
    if (row < 0) {
      delete tag;
      continue;
    }
    std::string address = r.ipAddress;
    if (factory) {
      address = unconfigured;
    } else if (mismatches > 0) {
      address = "APIPA";
    }
    if (needsAddress) ++unconfiguredRows;
    list.SetCell(row, 1, address);
    list.SetCell(row, 2, DisplayText(r.modelName));
    list.SetCell(row, 3, DisplayText(r.location));
    list.SetCell(row, 4, discovery::FormatMacText(r));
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
