// Fixture for tests that run inside the network lab.
//
// CTest starts such a test binary through dravenix-lab as a wrapper:
//
//   dravenix_add_test(NAME lab SOURCES ... WRAPPER $<TARGET_FILE:dravenix-lab> SCENARIO --)
//
// so the whole binary is the lab's command: it runs in the lab's host
// namespace and the lab is built once per binary and removed when it ends,
// whatever the tests do. (A wrapper is simpler and sturdier than re-executing
// the binary from inside itself: no second process tree, no cleanup in the
// test.) Tests in one binary share the lab, so each test uses devices of its
// own when it changes them.
//
// LabTest refuses to run outside a lab: a lab test started by hand must never
// send from the machine's own namespace.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dravenix::test {

struct LabEnvironment {
  std::string hostNamespace;
  std::vector<std::string> hostAddresses;  // one per segment, in order
  std::string scenario;
};

// Fills `lab` when this process runs in the host namespace of a lab;
// otherwise says why not.
inline bool InLab(LabEnvironment* lab, std::string* why) {
  const char* ns = std::getenv("DRAVENIX_LAB_HOST_NS");
  if (ns == nullptr || *ns == '\0') {
    *why = "not inside a lab: run this test through ctest (it wraps it in dravenix-lab)";
    return false;
  }
  struct stat self {}, named {}, init {};
  if (stat("/proc/self/ns/net", &self) != 0 || stat((std::string("/run/netns/") + ns).c_str(), &named) != 0 ||
      self.st_ino != named.st_ino || self.st_dev != named.st_dev) {
    *why = std::string("this process is not in the lab namespace ") + ns;
    return false;
  }
  if (stat("/proc/1/ns/net", &init) == 0 && init.st_ino == self.st_ino && init.st_dev == self.st_dev) {
    *why = "refusing to run in the machine's own network namespace";
    return false;
  }
  lab->hostNamespace = ns;
  lab->hostAddresses.clear();
  std::istringstream addresses(std::getenv("DRAVENIX_LAB_HOST_ADDRESSES") ? std::getenv("DRAVENIX_LAB_HOST_ADDRESSES")
                                                                          : "");
  for (std::string a; addresses >> a;) lab->hostAddresses.push_back(a);
  const char* scenario = std::getenv("DRAVENIX_LAB_SCENARIO");
  lab->scenario = scenario ? scenario : "";
  return true;
}

class LabTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!InLab(&lab_, &why)) GTEST_FAIL() << why;
  }

  LabEnvironment lab_;
};

struct ToolResult {
  int status = -1;     // exit status, 128 + signal, or -1 when it did not start
  std::string output;  // standard output and standard error together
};

// Runs a command-line tool (argv[0] looked up in PATH) and collects its
// output. The tools used by the lab tests bound their own time (-t, -W).
inline ToolResult RunTool(const std::vector<std::string>& argv) {
  ToolResult result;
  int fds[2];
  if (argv.empty() || pipe2(fds, O_CLOEXEC) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    std::vector<char*> raw;
    for (const std::string& a : argv) raw.push_back(const_cast<char*>(a.c_str()));
    raw.push_back(nullptr);
    execvp(raw[0], raw.data());
    _exit(127);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return result;
  }
  char buf[4096];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) != 0;) {
    if (n > 0) result.output.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Validates a JSON text against one definition of a schema file (such as
// docs/cli-json.schema.json) with python3-jsonschema; status 0 when valid,
// else the validator's message in the output.
inline ToolResult CheckSchema(const std::string& schemaFile, const std::string& text, const std::string& definition) {
  const std::string file = "/tmp/dravenix-schema-check-" + std::to_string(getpid()) + ".json";
  std::ofstream(file) << text;
  const ToolResult check = RunTool(
      {"/usr/bin/python3", "-c",
       "import json,sys,jsonschema\n"
       "s=json.load(open(sys.argv[1]))\n"
       "jsonschema.validate(json.load(open(sys.argv[2])), {'$ref': '#/$defs/'+sys.argv[3], '$defs': s['$defs']})",
       schemaFile, file, definition});
  unlink(file.c_str());
  return check;
}

// UDP datagrams and ICMP messages this namespace has sent so far: a test that
// expects nothing sent compares it before and after. -1: unreadable.
inline long SentSoFar() {
  std::ifstream in("/proc/net/snmp");
  if (!in) return -1;
  std::map<std::string, std::vector<std::string>> heads;
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string proto;
    words >> proto;
    std::vector<std::string> fields;
    for (std::string w; words >> w;) fields.push_back(w);
    if (!heads.count(proto)) {
      heads[proto] = fields;
      continue;
    }
    for (size_t i = 0; i < fields.size() && i < heads[proto].size(); ++i)
      if ((proto == "Udp:" && heads[proto][i] == "OutDatagrams") || (proto == "Icmp:" && heads[proto][i] == "OutMsgs"))
        total += std::stol(fields[i]);
  }
  return total;
}

}  // namespace dravenix::test
