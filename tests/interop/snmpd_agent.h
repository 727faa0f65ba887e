// net-snmp's snmpd as a third-party agent for interop tests. It runs on
// 127.0.0.1:161 of the private network namespace the test binary runs in.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace dravenix::test {

class SnmpdAgent {
 public:
  // Objects it serves besides sysName/sysLocation.
  static constexpr const char* kInteger = "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0";  // 4352
  static constexpr const char* kSettable = "1.3.6.1.4.1.99999.1.1.0";          // integer 5
  static constexpr const char* kIpAddress = "1.3.6.1.4.1.99999.2.1.0";         // 10.11.0.57
  static constexpr const char* kOidValue = "1.3.6.1.4.1.99999.2.2.0";          // 1.3.6.1.4.1.4817
  static constexpr const char* kBinary = "1.3.6.1.4.1.99999.2.3.0";            // 00 1b a9 0a 0b 0c
  static constexpr const char* kSysName = "1.3.6.1.2.1.1.5.0";
  static constexpr const char* kSysLocation = "1.3.6.1.2.1.1.6.0";

  // Starts snmpd and waits until it answers; false with a message when it cannot.
  bool Start(std::string* error);
  void Stop();
  ~SnmpdAgent() { Stop(); }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

// A suite sharing one agent: started once, every test refused with the
// reason when it could not start.
class SnmpdSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    agent_ = std::make_unique<SnmpdAgent>();
    std::string error;
    if (!agent_->Start(&error)) startError_ = error;
  }
  static void TearDownTestSuite() { agent_.reset(); }
  void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

 private:
  static inline std::unique_ptr<SnmpdAgent> agent_;
  static inline std::string startError_;
};

}  // namespace dravenix::test
