// A sender that floods answers carrying the broadcast's request id, beside a
// few honest devices (scenarios/flood.json): every honest device is found,
// memory stays bounded, the flood's excess is dropped and counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "diag/diag_context.h"
#include "diag/diagnosis.h"
#include "discovery/search_engine.h"
#include "discovery/search_state.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

constexpr int kHonest = 5;
// Far below what keeping every flooded answer costs (hundreds of MB in a few
// seconds), far above what a search of a few devices needs.
constexpr int64_t kGrowthLimitKiB = 64 * 1024;

// Peak resident memory of this process so far.
int64_t PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

class Flood : public LabTest {};

TEST_F(Flood, ASearchFindsEveryHonestDeviceAndDropsTheExcess) {
  discovery::WinsockScope sockets;
  const int64_t before = PeakRssKiB();
  ASSERT_GT(before, 0);
  discovery::SearchQuery query;
  const discovery::SearchRun run = discovery::FindDevices(query, discovery::RealNetwork());
  ASSERT_EQ(run.status, 0);

  std::set<std::string> names;
  for (const discovery::DeviceRecord& r : run.devices.Records()) names.insert(r.nodeName);
  for (int i = 1; i <= kHonest; ++i) EXPECT_EQ(names.count("HONEST-" + std::to_string(i)), 1u) << i;
  EXPECT_EQ(names.count("FLOODER"), 1u) << "the flooder is a device too, listed once";
  EXPECT_EQ(run.devices.Size(), static_cast<size_t>(kHonest + 1));
  EXPECT_GT(run.dropped, 1000u) << "the flood reached the search and was cut";
  EXPECT_LT(PeakRssKiB() - before, kGrowthLimitKiB);
  std::printf("search: %zu devices, %llu answers dropped, peak RSS +%lld KiB\n", run.devices.Size(),
              static_cast<unsigned long long>(run.dropped), static_cast<long long>(PeakRssKiB() - before));
}

TEST_F(Flood, TheDiagnosisKeepsOneEntryPerDevice) {
  diag::DiagContext context;
  const int64_t before = PeakRssKiB();
  int32_t code = 99, type = 0;
  char name[64] = {};
  DiagDeviceInfo info{};
  ASSERT_EQ(diag::DoDiagnosis("10.87.0.12", "Floodlab Honest", &code, name, &type, &info, &context), 0);
  // Five devices of the model answered: the verdict is "more than one".
  EXPECT_EQ(code, -2);
  // The search before this one left a flood running whose answers carry the
  // same request id (every read uses 200) with other contents: the flooder
  // may show twice, never once per datagram.
  EXPECT_GE(context.devices.size(), static_cast<size_t>(kHonest + 1));
  EXPECT_LE(context.devices.size(), static_cast<size_t>(kHonest + 2)) << "one entry per device, not per datagram";
  EXPECT_LT(PeakRssKiB() - before, kGrowthLimitKiB);
  std::printf("diagnosis: %zu entries, peak RSS +%lld KiB\n", context.devices.size(),
              static_cast<long long>(PeakRssKiB() - before));
}

}  // namespace
}  // namespace dravenix::test
