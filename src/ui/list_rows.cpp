#include "ui/list_rows.h"

#include <cstring>
#include <string>

#include "discovery/device_record.h"
#include "platform/sockets.h"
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

uint32_t HostOrderAddress(const std::string& text) {
  const uint32_t n = platform::InetAddr(text.c_str());
  const auto* b = reinterpret_cast<const uint8_t*>(&n);
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

}  // namespace

int CompareRows(const RowTag* a, const RowTag* b, int column, bool ascending) {
  if (a == nullptr || b == nullptr) return 0;
  const discovery::DeviceRecord& x = a->device;
  const discovery::DeviceRecord& y = b->device;
  int order = 0;
  switch (column) {
    case 0: order = CompareBytes(x.nodeName, y.nodeName); break;
    case 1: {
      const uint32_t p = HostOrderAddress(x.ipAddress), q = HostOrderAddress(y.ipAddress);
      order = p < q ? -1 : (p > q ? 1 : 0);
      break;
    }
    case 2: order = CompareBytes(x.modelName, y.modelName); break;
    case 3: order = CompareBytes(x.location, y.location); break;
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
