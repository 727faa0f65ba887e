/*
 * Runs net-snmp's snmpd as a child process on a generated configuration in a fresh temporary
 * folder. Start writes the files, forks and execs snmpd, then polls with a GET until it answers,
 * exits, or about 10 s pass; Stop terminates and reaps the child and removes the folder. Fields
 * are reset once handled, so a second Stop does nothing, and a failed Start leaves dir_ set for
 * Stop to remove.
 */
#include "snmpd_agent.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/sockets.h"
#include "snmp/snmp_request.h"

namespace dravenix::test {
namespace {

// Answers snmpd's pass gets (-g with the dotted OID) with the OID, a type word and the value on
// separate lines; any other mode prints nothing.
const char kPassScript[] = R"(#!/bin/sh
# Serves the kinds snmpd's override cannot: IpAddress, an OID value, binary octets.
[ "$1" = "-g" ] || exit 0
case "$2" in
  .1.3.6.1.4.1.99999.2.1.0) printf '%s\nipaddress\n10.11.0.57\n' "$2" ;;
  .1.3.6.1.4.1.99999.2.2.0) printf '%s\nobjectid\n.1.3.6.1.4.1.4817\n' "$2" ;;
  .1.3.6.1.4.1.99999.2.3.0) printf '%s\noctet\n00 1b a9 0a 0b 0c\n' "$2" ;;
esac
)";

bool Answers() {
  snmp::SnmpRequest r;
  r.SetHeader("quidam", snmp::kPduGetRequest, snmp::SNMP_TRANSPORT_IP, 0);
  r.SetTarget("127.0.0.1");
  r.timeoutSeconds = 0;
  r.timeoutMicroseconds = 200000;
  VarbindRecord rec{};
  std::snprintf(rec.oid, sizeof rec.oid, "%s", SnmpdAgent::kSysName);
  rec.type = DRAVENIX_TAG_NULL;
  r.AddVarbinds(&rec, 1);
  return r.Execute() == 0;
}

}  // namespace

bool SnmpdAgent::Start(std::string* error) {
  if (access("/usr/sbin/snmpd", X_OK) != 0) {
    *error = "/usr/sbin/snmpd is missing (Debian package snmpd)";
    return false;
  }
  char tmpl[] = "/tmp/dravenix-snmpd-XXXXXX";
  if (!mkdtemp(tmpl)) {
    *error = "cannot make a temporary folder";
    return false;
  }
  dir_ = tmpl;
  const std::string pass = dir_ + "/pass.sh";
  std::ofstream(pass) << kPassScript;
  chmod(pass.c_str(), 0755);
  std::ofstream(dir_ + "/snmpd.conf")
      << "[snmp] persistentDir " << dir_ << "\n"
      << "agentaddress udp:127.0.0.1:161\n"
      << "rocommunity quidam 127.0.0.1\n"
      << "rwcommunity sandpike 127.0.0.1\n"
      << "sysName interop-agent\n"
      << "sysLocation Lab bench 3\n"
      << "override ." << kInteger << " integer 4352\n"
      << "override -rw ." << kSettable << " integer 5\n"
      << "pass .1.3.6.1.4.1.99999.2 " << pass << "\n";

  const std::string conf = dir_ + "/snmpd.conf";
  const std::string pidFile = dir_ + "/snmpd.pid";
  pid_ = fork();
  if (pid_ == 0) {
    setenv("MIBS", "", 1);
    setenv("SNMPCONFPATH", dir_.c_str(), 1);
    // -f keeps snmpd in the foreground so pid_ is snmpd itself; -C with -c makes it read only this
    // file.
    execl("/usr/sbin/snmpd", "snmpd", "-f", "-C", "-c", conf.c_str(), "-Lf", "/dev/null", "-p",
          pidFile.c_str(), "-m", "", "-I", "-hr_device,hr_disk,hr_filesys,hr_network,hr_proc,hr_storage,hr_swrun",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  platform::SocketsStart();
  // 50 tries of 200 ms each make up the 10 s limit.
  for (int i = 0; i < 50; ++i) {  // up to about 10 s
    if (Answers()) {
      platform::SocketsStop();
      return true;
    }
    int status = 0;
    // A child that is already gone, as after a failed exec, is reaped here and pid_ cleared so
    // Stop skips it.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "snmpd exited at start";
      platform::SocketsStop();
      return false;
    }
  }
  platform::SocketsStop();
  *error = "snmpd did not answer within 10 s";
  return false;
}

void SnmpdAgent::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (!dir_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    dir_.clear();
  }
}

}  // namespace dravenix::test
