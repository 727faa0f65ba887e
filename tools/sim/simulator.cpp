/*
 * Serves simulated devices over one UDP socket. Run polls the socket and the signal descriptor,
 * and its timeout comes from the earliest queued answer, or is zero while any flood runs.
 * ReadBurst hands each datagram, with the address it was sent to, to the agent. The agent's
 * answers are sent at once from their own source address, queued in pending_ until a due time, or
 * repeated in floods_ until a deadline. SendDue and FloodBurst drain those two containers on every
 * turn of the loop. Open must succeed before Run, and address moves are applied only after that
 * datagram's answers have left.
 */
#include "simulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <spawn.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace dravenix::sim {
namespace {

// The steady clock cannot step backwards, so every due time in pending_ and every flood deadline
// is in these microseconds.
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The fixed paths are tried first; the bare name makes posix_spawnp search PATH instead.
const char* IpTool() {
  for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"})
    if (access(path, X_OK) == 0) return path;
  return "ip";
}

}  // namespace

bool RunIp(const std::vector<std::string>& args) {
  // argv[0] is always "ip", whatever path was found; raw points into these strings, so argv must
  // outlive the spawn.
  std::vector<std::string> argv{"ip"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> raw;
  for (std::string& a : argv) raw.push_back(a.data());
  raw.push_back(nullptr);

  // The simulator blocks its stop signals for signalfd; the child must not inherit that.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  // Without this flag the empty mask set above would be ignored.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, IpTool(), nullptr, &attr, raw.data(), environ);
  posix_spawnattr_destroy(&attr);
  // A nonzero rc means no child was started, so there is nothing to wait for.
  if (rc != 0) return false;
  int status = 0;
  // An interrupted wait is retried; any other error leaves the exit status unknown, and it is
  // reported as failure.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  // A child killed by a signal, or exiting with a nonzero code, counts as failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Simulator::Simulator(DeviceAgent* agent, bool manageRoutes) : agent_(agent), manageRoutes_(manageRoutes) {}

Simulator::~Simulator() {
  if (fd_ >= 0) close(fd_);
}

bool Simulator::Open(uint16_t port, std::string* error) {
  // SOCK_CLOEXEC keeps this socket out of the ip processes that RunIp spawns.
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  const int on = 1;
  // This is required, not optional: ReadBurst drops datagrams that arrive without a destination
  // address.
  if (setsockopt(fd_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0) {
    *error = std::string("IP_PKTINFO: ") + std::strerror(errno);
    return false;
  }
  // Lets an answer leave from an address that is not (or no longer) local
  // here: a spoofer's borrowed address, or a device's old address after a move.
  if (setsockopt(fd_, IPPROTO_IP, IP_TRANSPARENT, &on, sizeof on) != 0)
    std::fprintf(stderr, "dravenix-sim: IP_TRANSPARENT unavailable (%s); spoofed sources must be local\n",
                 std::strerror(errno));
  // 4 << 20 is 4194304 bytes; the results are unchecked, so the kernel may grant less.
  const int buffer = 4 << 20;
  setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
  setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  // Binding the wildcard lets one socket receive datagrams for every simulated address.
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    *error = "bind 0.0.0.0:" + std::to_string(port) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

int Simulator::Run(int signalFd) {
  for (;;) {
    int timeoutMs = -1;
    if (!pending_.empty()) {
      const int64_t wait = pending_.begin()->first - NowMicros();
      // Rounds up so poll does not wake early: a wait of 1500 µs becomes 2 ms, and a due time
      // already past becomes 0.
      timeoutMs = wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000);
    }
    if (!floods_.empty()) timeoutMs = 0;  // a flood sends between reads
    pollfd fds[2] = {{fd_, POLLIN, 0}, {signalFd, POLLIN, 0}};
    const int n = poll(fds, 2, timeoutMs);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("dravenix-sim: poll");
      return 1;
    }
    if (fds[1].revents & POLLIN) {
      signalfd_siginfo info{};
      // A readable signal ends Run with 0 before the socket is looked at.
      if (read(signalFd, &info, sizeof info) > 0) return 0;
    }
    if (fds[0].revents & (POLLERR | POLLNVAL)) return 1;
    // Reading, then due answers, then floods run on every turn, even when poll woke only on its
    // timeout.
    if (fds[0].revents & POLLIN) ReadBurst();
    SendDue();
    FloodBurst();
  }
}

void Simulator::ReadBurst() {
  std::vector<Answer> answers;
  std::vector<AddressMove> moves;
  for (int i = 0; i < kReadBurst; ++i) {
    // One byte more than the limit lets an oversized datagram show itself through n as well as
    // MSG_TRUNC.
    uint8_t data[snmp::kMaxDatagram + 1];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in from{};
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &msg, MSG_DONTWAIT);
    // MSG_DONTWAIT ends the burst when the queue is empty instead of blocking the loop.
    if (n < 0) return;  // drained (or a transient error: the next poll tells)
    if ((msg.msg_flags & MSG_TRUNC) || n > static_cast<ssize_t>(snmp::kMaxDatagram)) continue;

    bool known = false;
    uint32_t destination = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
      if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
        in_pktinfo info;
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        destination = ntohl(info.ipi_addr.s_addr);
        known = true;
      }
    }
    // Without its destination address the datagram cannot be matched to a device, so it is
    // dropped.
    if (!known) continue;
    // The vectors are reused across datagrams so they keep their capacity.
    answers.clear();
    moves.clear();
    agent_->Handle(data, static_cast<size_t>(n), destination, &answers, &moves);
    Dispatch(answers, from);
    // After the answers: they leave from the address the device had.
    for (const AddressMove& m : moves) ApplyMove(m);
  }
}

void Simulator::Dispatch(const std::vector<Answer>& answers, const sockaddr_in& to) {
  const int64_t now = NowMicros();
  for (const Answer& a : answers) {
    // Once kMaxFloods are running, the flood part of an answer is dropped, but its copies are
    // still sent below.
    if (a.floodMs > 0 && floods_.size() < kMaxFloods)
      floods_.push_back(Flood{a.source, to, a.bytes, now + int64_t{a.floodMs} * 1000});
    for (int copy = 0; copy < a.copies; ++copy) {
      if (a.delayMs == 0) {
        Send(a.source, to, a.bytes);
      } else if (pending_.size() < kMaxPending) {
        // Copies with the same delay share one due time; the multimap keeps each of them. A full
        // queue drops the copy.
        pending_.emplace(now + int64_t{a.delayMs} * 1000, Pending{a.source, to, a.bytes});
      }
    }
  }
}

void Simulator::FloodBurst() {
  const int64_t now = NowMicros();
  // The index moves only past a kept flood, because erase shifts the later ones down.
  for (size_t i = 0; i < floods_.size();) {
    Flood& f = floods_[i];
    if (now >= f.until) {
      std::printf("dravenix-sim: flood from %s ended after %llu answers\n", FormatIpv4(f.source).c_str(),
                  static_cast<unsigned long long>(f.sent));
      std::fflush(stdout);
      floods_.erase(floods_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    // A full send buffer drops a copy here, as a flooding sender's would.
    for (int n = 0; n < kFloodBurst; ++n) f.sent += Send(f.source, f.to, f.bytes, true) ? 1 : 0;
    ++i;
  }
}

void Simulator::SendDue() {
  const int64_t now = NowMicros();
  while (!pending_.empty() && pending_.begin()->first <= now) {
    const Pending& p = pending_.begin()->second;
    // The answer is sent before erase, because p refers into the node being removed.
    Send(p.source, p.to, p.bytes);
    pending_.erase(pending_.begin());
  }
}

bool Simulator::Send(uint32_t source, const sockaddr_in& to, const std::vector<uint8_t>& bytes, bool quiet) {
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
  iovec iov{const_cast<uint8_t*>(bytes.data()), bytes.size()};
  msghdr msg{};
  sockaddr_in dest = to;
  msg.msg_name = &dest;
  msg.msg_namelen = sizeof dest;
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = IPPROTO_IP;
  c->cmsg_type = IP_PKTINFO;
  c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
  in_pktinfo info{};
  // Only the source address is set; ifindex stays 0, so routing picks the interface.
  info.ipi_spec_dst.s_addr = htonl(source);
  std::memcpy(CMSG_DATA(c), &info, sizeof info);
  if (sendmsg(fd_, &msg, 0) < 0) {
    // Reported, not fatal: the device simply did not get its answer out.
    if (!quiet)
      std::fprintf(stderr, "dravenix-sim: send from %s: %s\n", FormatIpv4(source).c_str(), std::strerror(errno));
    return false;
  }
  return true;
}

void Simulator::ApplyMove(const AddressMove& move) {
  std::printf("dravenix-sim: %s moved from %s to %s\n", FormatMac(move.mac).c_str(), FormatIpv4(move.from).c_str(),
              FormatIpv4(move.to).c_str());
  // The move is always logged, even when routes are left alone.
  if (!manageRoutes_) return;
  // The new address becomes local here (echo and ARP answered by the kernel);
  // the old one is shadowed by a blackhole /32 in the same table, which also
  // frees it inside a whole-prefix local route.
  if (!RunIp({"route", "replace", "local", FormatIpv4(move.to) + "/32", "dev", "lo", "table", "local"}))
    std::fprintf(stderr, "dravenix-sim: could not make %s local\n", FormatIpv4(move.to).c_str());
  // With releaseFrom false, the old address keeps whatever route it had.
  if (move.releaseFrom &&
      !RunIp({"route", "replace", "blackhole", FormatIpv4(move.from) + "/32", "table", "local"}))
    std::fprintf(stderr, "dravenix-sim: could not release %s\n", FormatIpv4(move.from).c_str());
}

}  // namespace dravenix::sim
