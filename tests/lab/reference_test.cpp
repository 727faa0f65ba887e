// The reference's timing and result claims, held against the code in the lab
// (scenarios/diagnosis.json). Each figure or expected result is read from the
// page that states it, so the test fails when the page and the code part.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dravenix.h"
#include "support/lab_fixture.h"

namespace dravenix::test {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Page(const std::string& name) {
  std::ifstream in(std::string(DRAVENIX_REFERENCE_DIR) + "/" + name);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_FALSE(text.str().empty()) << "no page " << name;
  return text.str();
}

// The figure of a page's "Worst-case time: N s" line, in seconds.
double WorstCase(const std::string& page) {
  std::smatch m;
  const std::string text = Page(page);
  if (!std::regex_search(text, m, std::regex(R"(\nWorst-case time: ([0-9.]+) (s|ms)\n)"))) {
    ADD_FAILURE() << page << " states no worst-case time";
    return 0;
  }
  const double value = std::stod(m[1]);
  return m[2] == "ms" ? value / 1000 : value;
}

// The cells of the follow-up table's row whose first cell is `code`.
std::vector<std::string> FollowUpRow(const std::string& code) {
  std::istringstream lines(Page("diagnosis-follow-up.md"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| ", 0) != 0) continue;
    std::vector<std::string> cells;
    std::istringstream parts(line.substr(1));
    std::string cell;
    while (std::getline(parts, cell, '|')) {
      const size_t first = cell.find_first_not_of(' ');
      const size_t last = cell.find_last_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    if (!cells.empty() && cells[0] == code) return cells;
  }
  ADD_FAILURE() << "the follow-up table has no row " << code;
  return {};
}

// The result a follow-up cell begins with ("-2", "0, empty", ...).
int32_t LeadingResult(const std::string& cell) { return static_cast<int32_t>(std::strtol(cell.c_str(), nullptr, 10)); }

class Context {
 public:
  Context() { EXPECT_EQ(InitDiagnosis(&handle_), 1); }
  ~Context() { QuitDiagnosis(handle_); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  DiagHandle get() const { return handle_; }

 private:
  DiagHandle handle_ = nullptr;
};

class ReferenceClaims : public LabTest {};

// threads-and-lifetime.md: a search export turned away by a running search
// returns 0 with count 0 after its pause, and the running search is not
// disturbed.
TEST_F(ReferenceClaims, ASecondSearchReturnsZeroAfterThePauseWhileOneRuns) {
  std::smatch m;
  const std::string threads = Page("threads-and-lifetime.md");
  ASSERT_TRUE(std::regex_search(threads, m,
                                std::regex(R"(returns `DRAVENIX_OK` \(0\) with count 0 after (\d+) s)")))
      << "threads-and-lifetime.md no longer states a turned-away search's time";
  const double pause = std::stod(m[1]);

  int32_t firstResult = -1, firstCount = -1;
  std::thread first([&] {
    char name[34], address[18];
    uint32_t caps = 0;
    firstResult = GetNumOfDeviceEx("", ' ', 0, &firstCount, name, address, &caps, 4);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  int32_t count = 0x7777;
  uint32_t caps = 0x7777;
  char name[34], address[18];
  std::memset(name, 'X', sizeof name);
  std::memset(address, 'X', sizeof address);
  const auto start = Clock::now();
  const int32_t result = GetNumOfDevice("", 0, &count, name, address, &caps);
  const double seconds = SecondsSince(start);
  first.join();

  EXPECT_EQ(result, DRAVENIX_OK);
  EXPECT_EQ(count, 0);
  EXPECT_STREQ(name, "");
  EXPECT_STREQ(address, "");
  EXPECT_EQ(caps, 0u);
  // The pause, not the search: the running one waits 4 s for answers.
  EXPECT_GE(seconds, pause - 0.05);
  EXPECT_LT(seconds, pause + 1.5) << "a turned-away call must not wait for the running search";
  EXPECT_EQ(firstResult, DRAVENIX_OK);
  EXPECT_GT(firstCount, 1) << "the running search keeps its claim and finds the lab's devices";
}

// The send pages' worst case: a device that never answers at the address
// the Set carried.
TEST_F(ReferenceClaims, ASendToASilentDeviceEndsWithinTheStatedWorstCase) {
  const double figure = WorstCase("SendExRecommendedIPSettings.md");
  for (const char* page : {"SendRecommendedIPSettings.md", "SendRecommendedSMSettings.md", "RestoreSettings.md"})
    EXPECT_EQ(WorstCase(page), figure) << page << " states another worst case for the same send";

  // No device carries this MAC, and nothing answers at 192.168.1.77.
  const auto start = Clock::now();
  const int32_t result = SendExRecommendedIPSettings("192.168.1.77", nullptr, "02:d9:0f:00:00:77");
  const double seconds = SecondsSince(start);
  EXPECT_EQ(result, DRAVENIX_DIAG_NO_UNICAST_ANSWER);
  EXPECT_LE(seconds, figure);
  // All five checks ran: the silent path was the one measured.
  EXPECT_GE(seconds, 20.0);
}

// diagnosis-follow-up.md: what the recommendation and sends give after a
// diagnosis that settled on no device, and DoDiagnosis's page: `info` is not
// written then.
TEST_F(ReferenceClaims, FollowUpsAfterADiagnosisThatSettledOnNoDevice) {
  struct Case {
    const char* row;
    const char* model;
    int32_t code;
  };
  // "Diaglab Pair" is in the model names of PAIR-A and PAIR-B.
  for (const Case& c : {Case{"-1", "Diaglab No Such Model", DRAVENIX_DIAGCODE_NOT_FOUND},
                        Case{"-2", "Diaglab Pair", DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS}}) {
    SCOPED_TRACE(c.row);
    const std::vector<std::string> row = FollowUpRow(c.row);
    ASSERT_EQ(row.size(), 7u);
    Context context;
    int32_t code = 0x7777, type = 0x7777;
    char name[64];
    std::memset(name, 'X', sizeof name);
    DiagDeviceInfo info;
    std::memset(&info, 0x5a, sizeof info);
    DiagDeviceInfo untouched;
    std::memset(&untouched, 0x5a, sizeof untouched);
    ASSERT_EQ(DoDiagnosis("192.168.1.40", c.model, &code, name, &type, &info, context.get()), DRAVENIX_OK);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(type, DRAVENIX_DIAGTYPE_NONE);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(std::memcmp(&info, &untouched, sizeof info), 0) << "info is written only for a settled device";

    char address[16] = "junk";
    EXPECT_EQ(GetRecommendedIPSettings(address, context.get()), LeadingResult(row[4]));
    EXPECT_STREQ(address, "");
    EXPECT_EQ(SendRecommendedIPSettings("192.168.1.77", context.get()), LeadingResult(row[5]));
    EXPECT_EQ(SendRecommendedSMSettings("255.255.255.0", context.get()), LeadingResult(row[6]));
    EXPECT_EQ(LeadingResult(row[4]), DRAVENIX_DIAG_NOT_DONE) << "the row and the test disagree on NOT_DONE";
  }

  // The one code below 0 that completes a diagnosis: a MAC no device answers
  // for, picked by DoDiagnosisIdentify. The mask send is not called for, and
  // the address send goes on to its address checks (172.16.5.5 is in no host
  // subnet), so nothing goes out here.
  const std::vector<std::string> row = FollowUpRow("-1, by MAC");
  ASSERT_EQ(row.size(), 7u);
  Context context;
  int32_t code = 0x7777, type = 0x7777;
  char name[64];
  DiagDeviceInfo info;
  ASSERT_EQ(DoDiagnosisIdentify("192.168.1.77", "Diaglab", "02:d9:0f:00:00:78", 0, &code, name, &type, &info,
                                context.get()),
            DRAVENIX_OK);
  EXPECT_EQ(code, DRAVENIX_DIAGCODE_NOT_FOUND);
  EXPECT_EQ(SendRecommendedSMSettings("255.255.255.0", context.get()), LeadingResult(row[6]));
  EXPECT_EQ(SendRecommendedIPSettings("172.16.5.5", context.get()), DRAVENIX_DIAG_BAD_ADDRESS)
      << "the context holds this diagnosis: not DRAVENIX_DIAG_NOT_DONE";
}

}  // namespace
}  // namespace dravenix::test
