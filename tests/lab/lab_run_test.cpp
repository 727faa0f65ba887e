// dravenix-lab itself: the command's status comes back, the command sees
// the lab, and no namespace or host file outlives a run, however it ends.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace dravenix {
namespace {

constexpr const char* kLab = DRAVENIX_LAB_PROGRAM;
constexpr const char* kScenario = DRAVENIX_LAB_SCENARIO;

// pid and status stay -1 when the pipe cannot be made; Finish never returns -1, so a failed setup
// cannot pass for any expected status.
struct LabResult {
  pid_t pid = -1;
  int status = -1;
  std::string output;
};

// The child gets the lab path as argv[0] followed by args, with stdout and stderr both on
// outputFd; if execv fails it exits 126. The caller must close its own copy of outputFd and later
// reap the pid with Finish.
pid_t Start(const std::vector<std::string>& args, int outputFd) {
  const pid_t pid = fork();
  if (pid == 0) {
    // dup2 clears close-on-exec on the new descriptors, so these copies reach the lab even when
    // outputFd was opened with O_CLOEXEC.
    dup2(outputFd, 1);
    dup2(outputFd, 2);
    std::vector<char*> argv{const_cast<char*>(kLab)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(kLab, argv.data());
    _exit(126);
  }
  return pid;
}

// Retries waitpid when a signal interrupts it, then maps the result the way a shell does: a normal
// exit gives its code, and a death by signal gives 128 plus the signal number, so SIGTERM (15)
// gives 143.
int Finish(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

LabResult RunLab(const std::vector<std::string>& args) {
  LabResult run;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  run.pid = Start(args, fds[1]);
  // The parent must close its write end before reading; otherwise read never sees end of file and
  // the loop below blocks forever.
  close(fds[1]);
  char buf[4096];
  // This ends at end of file, that is once every holder of the write end, the lab and anything
  // that inherited its stdout or stderr, has closed it. A read error (n == -1) also ends the loop.
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) run.output.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  // Reaping only after the output is drained means a lab that fills the pipe is never left stalled
  // without a reader.
  run.status = Finish(run.pid);
  return run;
}

// Namespaces and resolver folders of the lab run with this pid that still exist.
std::vector<std::string> Leftovers(pid_t pid) {
  // The trailing dash keeps runs apart: for pid 4321 the prefix matches "drvlab4321-x" but not
  // "drvlab43210-x".
  const std::string prefix = "drvlab" + std::to_string(pid) + "-";
  std::vector<std::string> found;
  for (const char* dir : {"/run/netns", "/etc/netns"}) {
    DIR* d = opendir(dir);
    // A missing directory counts as holding nothing.
    if (!d) continue;
    while (dirent* e = readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) found.push_back(std::string(dir) + "/" + e->d_name);
    closedir(d);
  }
  return found;
}

class LabRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body.
    if (geteuid() != 0) GTEST_FAIL() << "lab tests need root (network namespaces)";
  }
};

TEST_F(LabRun, TheCommandRunsInTheHostNamespaceWithTheLabInItsEnvironment) {
  const LabResult run = RunLab({"--quiet", kScenario, "--", "sh", "-c",
                          "[ \"$(ip netns identify)\" = \"$DRAVENIX_LAB_HOST_NS\" ] && "
                          "[ \"$DRAVENIX_LAB_HOST_ADDRESSES\" = '10.11.0.1 10.22.0.1' ] && "
                          "ip -o addr show dev h2 | grep -q ' 10.22.0.1/16 ' && "
                          "getent hosts smoke-a | grep -q '^10.11.0.21 '"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(Leftovers(run.pid), std::vector<std::string>{});
}

TEST_F(LabRun, TheCommandsStatusIsReturnedAndNothingIsLeft) {
  // A command killed by SIGTERM must come back as 128 + 15 = 143, the same mapping Finish applies.
  const std::pair<const char*, int> cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"kill -TERM $$", 128 + SIGTERM}};
  for (const auto& [script, status] : cases) {
    SCOPED_TRACE(script);
    const LabResult run = RunLab({"--quiet", kScenario, "--", "sh", "-c", script});
    EXPECT_EQ(run.status, status) << run.output;
    EXPECT_EQ(Leftovers(run.pid), std::vector<std::string>{});
  }
}

TEST_F(LabRun, FailuresBeforeTheCommandRunsLeaveNothing) {
  const std::string bad = ::testing::TempDir() + "bad_scenario.json";
  // Valid JSON whose only device has the mac "x", so the error must name devices[0].mac.
  std::ofstream(bad) << R"({"segments": [{"host": "10.11.0.1/24"}], "devices": [{"ip": "10.11.0.5", "mac": "x"}]})";
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  // Each case gives the status and a piece of text expected in the combined output. The last case
  // uses a simulator that exits at once, after the namespaces exist, so Leftovers checks teardown
  // after a failed start.
  const Case cases[] = {
      {{kScenario, "--", "no-such-command-here"}, 127, "command not found"},
      {{bad, "--", "true"}, 125, "devices[0].mac"},
      {{kScenario}, 125, "usage"},
      {{"--sim", "/bin/false", kScenario, "--", "true"}, 125, "did not start"},  // after the namespaces exist
  };
  for (const Case& c : cases) {
    const LabResult run = RunLab(c.args);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    EXPECT_EQ(Leftovers(run.pid), std::vector<std::string>{});
  }
}

TEST_F(LabRun, AnInterruptStopsTheCommandAndTearsTheLabDown) {
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    // One marker per signal, removed first, so a file left by an earlier pass cannot make the wait
    // below succeed early.
    const std::string marker = ::testing::TempDir() + "lab_started_" + std::to_string(sig);
    std::remove(marker.c_str());
    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // The marker path arrives as $0; touch shows the command has started, and exec makes sleep
    // itself the command, lasting 60 seconds.
    const pid_t pid =
        Start({"--quiet", kScenario, "--", "sh", "-c", "touch \"$0\"; exec sleep 60", marker}, devNull);
    close(devNull);
    struct stat st {};
    // Up to 200 polls of 50 ms each, about 10 seconds.
    for (int i = 0; i < 200 && stat(marker.c_str(), &st) != 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(stat(marker.c_str(), &st), 0) << "the command never started";
    // The namespaces must exist before the signal, so an empty result afterwards shows teardown
    // rather than a lab that never built anything.
    EXPECT_FALSE(Leftovers(pid).empty());
    kill(pid, sig);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Finish(pid), 128 + sig);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(Leftovers(pid), std::vector<std::string>{});
  }
}

TEST_F(LabRun, ASimulatorThatEndsStopsTheRun) {
  const LabResult run = RunLab({"--quiet", kScenario, "--", "sh", "-c",
                          "kill $(ip netns pids \"${DRAVENIX_LAB_DEVICE_NS%% *}\"); sleep 30; exit 0"});
  EXPECT_EQ(run.status, 125) << run.output;
  EXPECT_EQ(Leftovers(run.pid), std::vector<std::string>{});
}

TEST_F(LabRun, TheDemoScenarioIsBuiltIn) {
  // No scenario argument is given, so the built-in one is used; one address on each segment is
  // queried with one-second timeouts and no retries.
  const char* get = "snmpget -v1 -c quidam -t 1 -r 0 -m '' -Oqv";
  const LabResult run = RunLab({"--", "sh", "-c",
                          std::string(get) + " 10.11.0.21 1.3.6.1.2.1.1.5.0 && " + get +
                              " 10.22.0.40 1.3.6.1.2.1.1.5.0"});
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("PRN-LOBBY"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("PRN-LAB"), std::string::npos) << run.output;
  EXPECT_EQ(Leftovers(run.pid), std::vector<std::string>{});
}

}  // namespace
}  // namespace dravenix
