/*
 * POSIX backend of the datagram socket layer. A start counter mimics Windows Sockets: OpenUdp and
 * OpenIpx give a closed socket until SocketsStart has been called. A DatagramSocket owns one
 * descriptor, closes it on Close, destruction or move-assignment, and hands it over on a move.
 * Endpoint structs become sockaddrs through ToSockaddr. Waits go through ppoll in WaitFor, and
 * receives go through Receive, which sorts the outcome into a ReceiveStatus.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netipx/ipx.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace dravenix::platform {
namespace {

// Number of SocketsStart calls not yet balanced by SocketsStop.
std::atomic<int> g_startCount{0};

// The address is already in network order; only the port is converted with htons.
sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(e.port);
  sa.sin_addr.s_addr = e.address;
  return sa;
}

// The network and node bytes are copied as they are; only the socket number is converted to
// network order.
sockaddr_ipx ToSockaddr(const IpxEndpoint& e) {
  sockaddr_ipx sa{};
  sa.sipx_family = AF_IPX;
  std::memcpy(&sa.sipx_network, e.network, 4);
  std::memcpy(sa.sipx_node, e.node, 6);
  sa.sipx_port = htons(e.socket);
  return sa;
}

// A negative wait leaves the timeout null, so ppoll waits without limit. For example, 1500000
// microseconds becomes 1 s plus 500000000 ns. After EINTR the loop calls ppoll again with the same
// timeout.
WaitResult WaitFor(int fd, short events, int64_t microseconds) {
  pollfd p{fd, events, 0};
  timespec ts{};
  timespec* tsp = nullptr;
  if (microseconds >= 0) {
    ts.tv_sec = static_cast<time_t>(microseconds / 1000000);
    ts.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    tsp = &ts;
  }
  for (;;) {
    int n = ppoll(&p, 1, tsp, nullptr);
    if (n > 0) return WaitResult::Ready;
    if (n == 0) return WaitResult::Timeout;
    if (errno != EINTR) return WaitResult::Error;
  }
}

ReceiveResult Receive(int fd, void* buffer, size_t capacity, sockaddr* from, socklen_t fromLen) {
  // MSG_TRUNC makes the kernel report the datagram's true size, so a datagram
  // larger than the buffer is reported, not silently cut.
  ssize_t n = recvfrom(fd, buffer, capacity, MSG_TRUNC, from, &fromLen);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReceiveStatus::WouldBlock, 0};
    if (errno == ECONNREFUSED) return {ReceiveStatus::Refused, 0};
    return {ReceiveStatus::Failed, 0};
  }
  // Thanks to MSG_TRUNC, n can exceed the capacity. For example, a 2000-byte datagram read into a
  // 1500-byte buffer returns 2000 and gives TooLarge. The datagram is consumed all the same.
  if (static_cast<size_t>(n) > capacity) return {ReceiveStatus::TooLarge, 0};
  return {ReceiveStatus::Ok, static_cast<size_t>(n)};
}

}  // namespace

int SocketsStart() {
  // Every start counts, so stops have to match starts one for one.
  g_startCount.fetch_add(1);
  return 1;
}

int SocketsStop() {
  int current = g_startCount.load();
  // The count only goes down while it is positive. On failure, compare_exchange_weak reloads
  // current, so a race with another stop retries with the new value, and the count never goes
  // below zero.
  while (current > 0) {
    if (g_startCount.compare_exchange_weak(current, current - 1)) return 0;
  }
  // Reached only when the count was already 0.
  return -1;
}

bool SocketsStarted() { return g_startCount.load() > 0; }

uint32_t InetAddr(const char* text) {
  if (text == nullptr) return kAddressNone;
  return ::inet_addr(text);
}

std::string InetNtoa(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  char buf[INET_ADDRSTRLEN] = {};
  // The text goes into a local buffer, so the result shares no static storage the way inet_ntoa's
  // does.
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

DatagramSocket::~DatagramSocket() { Close(); }

DatagramSocket::DatagramSocket(DatagramSocket&& other) noexcept : handle_(other.handle_) {
  // The moved-from object now holds kInvalid, so its destructor closes nothing.
  other.handle_ = kInvalid;
}

DatagramSocket& DatagramSocket::operator=(DatagramSocket&& other) noexcept {
  // The self-move check keeps Close from closing the descriptor that is about to be kept.
  if (this != &other) {
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

DatagramSocket DatagramSocket::OpenUdp() {
  // Without a start the result is a closed socket, so every later call fails through IsOpen.
  if (!SocketsStarted()) return DatagramSocket();
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // If the socket cannot be created, the result is a closed socket rather than an error code.
  return DatagramSocket(fd < 0 ? kInvalid : fd);
}

DatagramSocket DatagramSocket::OpenIpx() {
  if (!SocketsStarted()) return DatagramSocket();
  int fd = socket(AF_IPX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  return DatagramSocket(fd < 0 ? kInvalid : fd);
}

void DatagramSocket::Close() {
  if (handle_ != kInvalid) {
    ::close(static_cast<int>(handle_));
    // Reset so that a second Close, or the destructor, does nothing.
    handle_ = kInvalid;
  }
}

bool DatagramSocket::Bind(const Ipv4Endpoint& local) {
  sockaddr_in sa = ToSockaddr(local);
  // IsOpen is checked first, so a closed socket never reaches bind.
  return IsOpen() && ::bind(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool DatagramSocket::Bind(const IpxEndpoint& local) {
  sockaddr_ipx sa = ToSockaddr(local);
  return IsOpen() && ::bind(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool DatagramSocket::SetNonBlocking(bool on) {
  if (!IsOpen()) return false;
  int fd = static_cast<int>(handle_);
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  // The other file status flags are kept; only O_NONBLOCK changes.
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, flags) == 0;
}

bool DatagramSocket::SetBroadcast(bool on) {
  int v = on ? 1 : 0;
  return IsOpen() && setsockopt(static_cast<int>(handle_), SOL_SOCKET, SO_BROADCAST, &v, sizeof v) == 0;
}

int DatagramSocket::SetReceiveBuffer(int bytes) {
  if (!IsOpen()) return 0;
  int fd = static_cast<int>(handle_);
  // SO_RCVBUFFORCE passes rmem_max where the process may; otherwise the
  // plain option gives what the cap allows.
  if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  }
  int actual = 0;
  socklen_t len = sizeof actual;
  // On Linux the reported size is double what was granted, for kernel bookkeeping. For example, a
  // request for 65536 bytes under the cap reads back as 131072.
  if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &actual, &len) != 0) return 0;
  return actual;
}

bool DatagramSocket::LocalEndpoint(Ipv4Endpoint* out) const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (!IsOpen() || getsockname(static_cast<int>(handle_), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return false;
  // out must not be null. The address stays in network order; the port is converted to host order.
  out->address = sa.sin_addr.s_addr;
  out->port = ntohs(sa.sin_port);
  return true;
}

WaitResult DatagramSocket::WaitReadable(int64_t microseconds) const {
  if (!IsOpen()) return WaitResult::Error;
  return WaitFor(static_cast<int>(handle_), POLLIN, microseconds);
}

WaitResult DatagramSocket::WaitWritable(int64_t microseconds) const {
  if (!IsOpen()) return WaitResult::Error;
  return WaitFor(static_cast<int>(handle_), POLLOUT, microseconds);
}

int DatagramSocket::SendTo(const void* data, size_t size, const Ipv4Endpoint& to) {
  if (!IsOpen()) return -1;
  sockaddr_in sa = ToSockaddr(to);
  // MSG_NOSIGNAL asks the kernel not to raise SIGPIPE on a send error.
  ssize_t n = sendto(static_cast<int>(handle_), data, size, MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : static_cast<int>(n);
}

int DatagramSocket::SendTo(const void* data, size_t size, const IpxEndpoint& to) {
  if (!IsOpen()) return -1;
  sockaddr_ipx sa = ToSockaddr(to);
  ssize_t n = sendto(static_cast<int>(handle_), data, size, MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n < 0 ? -1 : static_cast<int>(n);
}

ReceiveResult DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint* from) {
  // A closed socket gives the default result: Failed, with 0 bytes.
  if (!IsOpen()) return {};
  sockaddr_in sa{};
  ReceiveResult r = Receive(static_cast<int>(handle_), buffer, capacity,
                            reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  // from is written whatever the status. sa starts zeroed, so a read that stored no sender gives
  // address 0 and port 0.
  if (from != nullptr) {
    from->address = sa.sin_addr.s_addr;
    from->port = ntohs(sa.sin_port);
  }
  return r;
}

ReceiveResult DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, IpxEndpoint* from) {
  if (!IsOpen()) return {};
  sockaddr_ipx sa{};
  ReceiveResult r = Receive(static_cast<int>(handle_), buffer, capacity,
                            reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (from != nullptr) {
    // The IPX sender is copied back the same way; its socket number is returned in host order.
    std::memcpy(from->network, &sa.sipx_network, 4);
    std::memcpy(from->node, sa.sipx_node, 6);
    from->socket = ntohs(sa.sipx_port);
  }
  return r;
}

}  // namespace dravenix::platform
