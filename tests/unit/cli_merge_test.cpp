// The tool's merge of range rows into the broadcast's: one row per MAC,
// "both" for a MAC either way found, broadcast rows first, and the same
// result whether the range's list has room to take the broadcast's rows in
// place or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "search_range.h"

namespace dravenix::cli {
namespace {

api::Device Row(const std::string& mac, api::FoundBy by, bool passed) {
  api::Device d;
  d.mac = mac;
  d.ipAddress = "10.0.0." + mac.substr(mac.size() - 1);
  d.foundBy = by;
  d.passedFilters = passed;
  return d;
}

TEST(MergeRangeDevices, OneRowPerMacBroadcastFirstWithOrWithoutRoom) {
  for (const size_t room : {size_t{0}, size_t{64}}) {
    SCOPED_TRACE(room == 0 ? "no room: a new list" : "room: in place");
    api::SearchResult found;
    found.devices = {Row("02:00:00:00:00:1", api::FoundBy::kBroadcast, true),
                     Row("02:00:00:00:00:2", api::FoundBy::kBroadcast, false)};
    found.count = 1;
    api::RangeSearchResult range;
    range.devices.reserve(room);
    for (const char* mac : {"02:00:00:00:00:3", "02:00:00:00:00:2", "02:00:00:00:00:4"})
      range.devices.push_back(Row(mac, api::FoundBy::kRange, true));
    MergeRangeDevices(&found, std::move(range));

    std::vector<std::string> macs, by;
    for (const api::Device& d : found.devices) {
      macs.push_back(d.mac);
      by.push_back(FoundByName(d.foundBy));
    }
    EXPECT_EQ(macs, (std::vector<std::string>{"02:00:00:00:00:1", "02:00:00:00:00:2", "02:00:00:00:00:3",
                                              "02:00:00:00:00:4"}));
    EXPECT_EQ(by, (std::vector<std::string>{"broadcast", "both", "range", "range"}));
    EXPECT_EQ(found.devices[2].ipAddress, "10.0.0.3") << "the moved rows keep their texts";
    EXPECT_EQ(found.count, 3) << "the range's own rows that passed are counted; the shared one was already";
  }
}

}  // namespace
}  // namespace dravenix::cli
