// UDP sockets over IPv4 and IPX with the start/stop counting of Windows Sockets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace dravenix::platform {

// Counted start of the sockets facility. Always returns 1, as the start
// result is not reported to callers; socket calls fail until a start.
int SocketsStart();
// Balances one SocketsStart. Returns 0, or -1 when nothing was started.
int SocketsStop();
bool SocketsStarted();

// Value of InetAddr for text that is not an address (all bits set).
constexpr uint32_t kAddressNone = 0xFFFFFFFFu;

// inet_addr semantics: dotted text to an address in network byte order
// ("a.b.c.d", "a.b.c", "a.b", "a", octal and hex parts); kAddressNone on failure.
uint32_t InetAddr(const char* text);
// inet_ntoa semantics: network-order address to dotted decimal text.
std::string InetNtoa(uint32_t address);

struct Ipv4Endpoint {
  uint32_t address = 0;  // network byte order
  uint16_t port = 0;     // host byte order
};

struct IpxEndpoint {
  uint8_t network[4] = {};
  uint8_t node[6] = {};
  uint16_t socket = 0;  // host byte order
};

enum class WaitResult { Ready, Timeout, Error };

enum class ReceiveStatus {
  Ok,         // bytes holds the datagram's size
  TooLarge,   // the datagram did not fit and was discarded
  WouldBlock, // nothing to read on a non-blocking socket
  Refused,    // an earlier send drew a port-unreachable; nothing was read
  Failed,
};

struct ReceiveResult {
  ReceiveStatus status = ReceiveStatus::Failed;
  size_t bytes = 0;
};

// One datagram socket, closed when the object goes.
class DatagramSocket {
 public:
  DatagramSocket() = default;
  ~DatagramSocket();
  DatagramSocket(DatagramSocket&& other) noexcept;
  DatagramSocket& operator=(DatagramSocket&& other) noexcept;
  DatagramSocket(const DatagramSocket&) = delete;
  DatagramSocket& operator=(const DatagramSocket&) = delete;

  static DatagramSocket OpenUdp();
  static DatagramSocket OpenIpx();

  bool IsOpen() const { return handle_ != kInvalid; }
  void Close();

  bool Bind(const Ipv4Endpoint& local);
  bool Bind(const IpxEndpoint& local);
  bool SetNonBlocking(bool on);
  bool SetBroadcast(bool on);
  // Asks for a receive buffer of at least this many bytes; returns the size
  // the system reports afterwards (0 on failure).
  int SetReceiveBuffer(int bytes);
  // The local endpoint after a bind or a send.
  bool LocalEndpoint(Ipv4Endpoint* out) const;

  // Select-style waits; microseconds below 0 wait without limit.
  WaitResult WaitReadable(int64_t microseconds) const;
  WaitResult WaitWritable(int64_t microseconds) const;

  // Returns the byte count sent, or -1.
  int SendTo(const void* data, size_t size, const Ipv4Endpoint& to);
  int SendTo(const void* data, size_t size, const IpxEndpoint& to);
  ReceiveResult ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint* from);
  ReceiveResult ReceiveFrom(void* buffer, size_t capacity, IpxEndpoint* from);

 private:
  // A file descriptor or a SOCKET; both backends use -1 for none.
  using Handle = intptr_t;
  static constexpr Handle kInvalid = -1;
  explicit DatagramSocket(Handle h) : handle_(h) {}
  Handle handle_ = kInvalid;
};

}  // namespace dravenix::platform
