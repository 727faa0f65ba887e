/*
 * Wraps Windows Sockets for UDP and IPX datagrams: starting and stopping the library, converting
 * address text, and DatagramSocket, which owns one socket handle and closes it on destruction or
 * move-assignment. ToSockaddr turns endpoints into system address records, waits go through
 * select, and receives map system errors to ReceiveStatus. Ports are taken and returned in host
 * order, while IPv4 addresses stay in network order throughout.
 */
#include "platform/sockets.h"

#include <atomic>
#include <cstring>

#include "platform/win32/win32_support.h"

namespace dravenix::platform {
namespace {

// Windows Sockets counts starts itself; this mirror only answers SocketsStarted.
std::atomic<int> g_startCount{0};

SOCKET AsSocket(intptr_t h) { return static_cast<SOCKET>(h); }

// Only the port is swapped to network order; the address is already in network order.
sockaddr_in ToSockaddr(const Ipv4Endpoint& e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(e.port);
  sa.sin_addr.s_addr = e.address;
  return sa;
}

SOCKADDR_IPX ToSockaddr(const IpxEndpoint& e) {
  SOCKADDR_IPX sa{};
  sa.sa_family = AF_IPX;
  std::memcpy(sa.sa_netnum, e.network, 4);
  std::memcpy(sa.sa_nodenum, e.node, 6);
  sa.sa_socket = htons(e.socket);
  return sa;
}

// A negative time waits without limit; any other time is split into seconds and microseconds, so
// 2,500,000 gives 2 s and 500,000 µs. Ready, Timeout and Error follow select's positive, zero and
// negative results.
WaitResult WaitFor(SOCKET s, bool write, int64_t microseconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval tv{};
  timeval* tvp = nullptr;
  if (microseconds >= 0) {
    tv.tv_sec = static_cast<long>(microseconds / 1000000);
    tv.tv_usec = static_cast<long>(microseconds % 1000000);
    tvp = &tv;
  }
  // Windows ignores select's first argument, so 0 is passed.
  int n = select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, tvp);
  if (n > 0) return WaitResult::Ready;
  if (n == 0) return WaitResult::Timeout;
  return WaitResult::Error;
}

ReceiveResult Receive(SOCKET s, void* buffer, size_t capacity, sockaddr* from, int fromLen) {
  int n = recvfrom(s, static_cast<char*>(buffer), static_cast<int>(capacity), 0, from, &fromLen);
  if (n == SOCKET_ERROR) {
    switch (WSAGetLastError()) {
      case WSAEWOULDBLOCK: return {ReceiveStatus::WouldBlock, 0};
      case WSAEMSGSIZE: return {ReceiveStatus::TooLarge, 0};
      // On a datagram socket, this error reports that an earlier send was answered with port
      // unreachable.
      case WSAECONNRESET: return {ReceiveStatus::Refused, 0};
      default: return {ReceiveStatus::Failed, 0};
    }
  }
  return {ReceiveStatus::Ok, static_cast<size_t>(n)};
}

}  // namespace

int SocketsStart() {
  WSADATA data;
  // The mirror count rises only on a successful start.
  if (WSAStartup(MAKEWORD(1, 1), &data) == 0) g_startCount.fetch_add(1);
  return 1;
}

int SocketsStop() {
  // The mirror count falls only when the system's cleanup succeeds, so the two counts stay
  // matched.
  if (WSACleanup() != 0) return SOCKET_ERROR;
  g_startCount.fetch_sub(1);
  return 0;
}

bool SocketsStarted() { return g_startCount.load() > 0; }

uint32_t InetAddr(const char* text) {
  // A null text maps to kAddressNone and never reaches inet_addr.
  if (text == nullptr) return kAddressNone;
  return ::inet_addr(text);
}

std::string InetNtoa(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  const unsigned char* b = reinterpret_cast<const unsigned char*>(&a.s_addr);
  char buf[16];
  wsprintfA(buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return buf;
}

DatagramSocket::~DatagramSocket() { Close(); }

// The moved-from object is left at kInvalid, so its destructor closes nothing.
DatagramSocket::DatagramSocket(DatagramSocket&& other) noexcept : handle_(other.handle_) {
  other.handle_ = kInvalid;
}

DatagramSocket& DatagramSocket::operator=(DatagramSocket&& other) noexcept {
  if (this != &other) {
    // The current socket is closed before the other's is taken, so no handle leaks.
    Close();
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}

DatagramSocket DatagramSocket::OpenUdp() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  return DatagramSocket(s == INVALID_SOCKET ? kInvalid : static_cast<intptr_t>(s));
}

DatagramSocket DatagramSocket::OpenIpx() {
  SOCKET s = socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX);
  return DatagramSocket(s == INVALID_SOCKET ? kInvalid : static_cast<intptr_t>(s));
}

void DatagramSocket::Close() {
  if (handle_ != kInvalid) {
    closesocket(AsSocket(handle_));
    handle_ = kInvalid;
  }
}

bool DatagramSocket::Bind(const Ipv4Endpoint& local) {
  sockaddr_in sa = ToSockaddr(local);
  return IsOpen() && bind(AsSocket(handle_), reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool DatagramSocket::Bind(const IpxEndpoint& local) {
  SOCKADDR_IPX sa = ToSockaddr(local);
  return IsOpen() && bind(AsSocket(handle_), reinterpret_cast<sockaddr*>(&sa), 16) == 0;
}

bool DatagramSocket::SetNonBlocking(bool on) {
  u_long v = on ? 1 : 0;
  return IsOpen() && ioctlsocket(AsSocket(handle_), FIONBIO, &v) == 0;
}

bool DatagramSocket::SetBroadcast(bool on) {
  BOOL v = on ? TRUE : FALSE;
  return IsOpen() && setsockopt(AsSocket(handle_), SOL_SOCKET, SO_BROADCAST,
                                reinterpret_cast<const char*>(&v), sizeof v) == 0;
}

// The result of the set is ignored: the size the system actually grants is read back and returned,
// or 0 when the socket is closed or the read fails.
int DatagramSocket::SetReceiveBuffer(int bytes) {
  if (!IsOpen()) return 0;
  setsockopt(AsSocket(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes),
             sizeof bytes);
  int actual = 0;
  int len = sizeof actual;
  if (getsockopt(AsSocket(handle_), SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&actual), &len) != 0)
    return 0;
  return actual;
}

// out must be non-null; it is written only on success.
bool DatagramSocket::LocalEndpoint(Ipv4Endpoint* out) const {
  sockaddr_in sa{};
  int len = sizeof sa;
  if (!IsOpen() || getsockname(AsSocket(handle_), reinterpret_cast<sockaddr*>(&sa), &len) != 0)
    return false;
  out->address = sa.sin_addr.s_addr;
  out->port = ntohs(sa.sin_port);
  return true;
}

// Both waits report Error for a closed socket without calling select.
WaitResult DatagramSocket::WaitReadable(int64_t microseconds) const {
  if (!IsOpen()) return WaitResult::Error;
  return WaitFor(AsSocket(handle_), false, microseconds);
}

WaitResult DatagramSocket::WaitWritable(int64_t microseconds) const {
  if (!IsOpen()) return WaitResult::Error;
  return WaitFor(AsSocket(handle_), true, microseconds);
}

// Returns the bytes sent or -1; size is cast to int, so it must stay below 2^31.
int DatagramSocket::SendTo(const void* data, size_t size, const Ipv4Endpoint& to) {
  if (!IsOpen()) return -1;
  sockaddr_in sa = ToSockaddr(to);
  int n = sendto(AsSocket(handle_), static_cast<const char*>(data), static_cast<int>(size), 0,
                 reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  return n == SOCKET_ERROR ? -1 : n;
}

int DatagramSocket::SendTo(const void* data, size_t size, const IpxEndpoint& to) {
  if (!IsOpen()) return -1;
  SOCKADDR_IPX sa = ToSockaddr(to);
  int n = sendto(AsSocket(handle_), static_cast<const char*>(data), static_cast<int>(size), 0,
                 reinterpret_cast<sockaddr*>(&sa), 16);
  return n == SOCKET_ERROR ? -1 : n;
}

// from is filled from sa whatever the status; sa starts zeroed.
ReceiveResult DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint* from) {
  if (!IsOpen()) return {};
  sockaddr_in sa{};
  ReceiveResult r = Receive(AsSocket(handle_), buffer, capacity, reinterpret_cast<sockaddr*>(&sa),
                            sizeof sa);
  if (from != nullptr) {
    from->address = sa.sin_addr.s_addr;
    from->port = ntohs(sa.sin_port);
  }
  return r;
}

ReceiveResult DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, IpxEndpoint* from) {
  if (!IsOpen()) return {};
  SOCKADDR_IPX sa{};
  ReceiveResult r = Receive(AsSocket(handle_), buffer, capacity, reinterpret_cast<sockaddr*>(&sa),
                            sizeof sa);
  if (from != nullptr) {
    std::memcpy(from->network, sa.sa_netnum, 4);
    std::memcpy(from->node, sa.sa_nodenum, 6);
    from->socket = ntohs(sa.sa_socket);
  }
  return r;
}

}  // namespace dravenix::platform
