#include "ui/list_rows.h"

#include <cstring>
#include <string>

#include "discovery/device_record.h"
#include "platform/ipv4_text.h"
#include "ui/strings.h"

namespace dravenix::ui {

const ColumnSpec kColumns[kColumnCount] = {
    {IDS_NODE_NAME, 115}, {IDS_IP_ADDRESS, 100}, {IDS_MODEL_NAME, 110}, {IDS_LOCATION, 75}, {IDS_MAC_ADDRESS, 110},
};

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// Byte by byte as unsigned characters; a prefix comes first.
int CompareBytes(const std::string& a, const std::string& b) {
  const size_t n = std::min(a.size(), b.size());
  const int c = std::memcmp(a.data(), b.data(), n);
  if (c != 0) return Sign(c);
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

// As people read names: runs of digits by their value (PRN-2 before PRN-10);
// everything else byte by byte as before (upper case first); texts equal so
// read (leading zeros) fall back to plain byte order, so the order is total.
int CompareNatural(const std::string& a, const std::string& b) {
  const auto* p = reinterpret_cast<const unsigned char*>(a.data());
  const auto* q = reinterpret_cast<const unsigned char*>(b.data());
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(p[i]) && IsDigit(q[j])) {
      // Leading zeros aside, the longer run is the larger number; runs of a
      // length compare digit by digit (no overflow, however long the run).
      size_t si = i, sj = j;
      while (si < a.size() && p[si] == '0') ++si;
      while (sj < b.size() && q[sj] == '0') ++sj;
      size_t ei = si, ej = sj;
      while (ei < a.size() && IsDigit(p[ei])) ++ei;
      while (ej < b.size() && IsDigit(q[ej])) ++ej;
      if (ei - si != ej - sj) return ei - si < ej - sj ? -1 : 1;
      const int c = std::memcmp(p + si, q + sj, ei - si);
      if (c != 0) return Sign(c);
      i = ei;
      j = ej;
      continue;
    }
    const unsigned char x = p[i], y = q[j];
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  return CompareBytes(a, b);
}

namespace {

// A text that is no address sorts last.
uint32_t HostOrderAddress(const std::string& text) {
  uint32_t v = 0;
  return platform::ReadIpv4(text.c_str(), platform::Ipv4Reading::kLibrary, &v) ? v : 0xFFFFFFFFu;
}

}  // namespace

int CompareRows(const RowTag* a, const RowTag* b, int column, bool ascending) {
  if (a == nullptr || b == nullptr) return 0;
  const discovery::DeviceRecord& x = a->device;
  const discovery::DeviceRecord& y = b->device;
  int order = 0;
  switch (column) {
    case 0: order = CompareNatural(x.nodeName, y.nodeName); break;
    case 1: {
      const uint32_t p = HostOrderAddress(x.ipAddress), q = HostOrderAddress(y.ipAddress);
      order = p < q ? -1 : (p > q ? 1 : 0);
      break;
    }
    case 2: order = CompareNatural(x.modelName, y.modelName); break;
    case 3: order = CompareNatural(x.location, y.location); break;
    case 4: order = CompareBytes(discovery::FormatMacText(x), discovery::FormatMacText(y)); break;
    default: return 0;
  }
  return ascending ? order : -order;
}

void InsertColumns(ListViewPort& list, int32_t language) {
  for (int c = 0; c < kColumnCount; ++c)
    list.InsertColumn(c, LoadText(kColumns[c].headerKey, language), kColumns[c].width);
  // Every header whole from the start, in any language and at any DPI.
  list.FitColumns();
}

void ClearRows(ListViewPort& list) {
  // The count is asked again each time, as rows may go while we walk.
  for (int i = 0; i < list.Count(); ++i) delete list.Tag(i);
  list.DeleteAll();
}

}  // namespace dravenix::ui
