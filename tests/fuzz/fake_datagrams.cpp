/*
 * Replaces the platform's clock and sockets with in-memory fakes for the fuzz targets.
 * QueueDatagrams loads the receive queue, and both ReceiveFrom overloads pop it through Pop, each
 * filling in its own sender type. WaitReadable is the only thing that moves the clock. SendTo only
 * counts and discards what it is given. Every piece of state is a global shared by all sockets.
 */
#include "fake_datagrams.h"

#include <arpa/inet.h>

#include <cstring>
#include <deque>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/sockets.h"

namespace dravenix {
namespace {

// One fuzz input at a time on one thread: plain globals serve.
std::deque<fuzz::FakeDatagram> g_queue;
// SendTo calls since the last QueueDatagrams, which SentDatagrams reports.
size_t g_sent = 0;
// QueueDatagrams does not reset this clock, so it keeps growing from one input to the next.
int64_t g_nowMicroseconds = 0;

// A datagram is dequeued and its sender reported before the size check, so a TooLarge result still
// consumes it. For example, a 1600-byte datagram with capacity 1500 is lost, and the next call
// sees the following datagram.
template <typename Endpoint>
platform::ReceiveResult Pop(void* buffer, size_t capacity, Endpoint* from, void (*sender)(uint32_t, Endpoint*)) {
  platform::ReceiveResult r;
  if (g_queue.empty()) {
    r.status = platform::ReceiveStatus::WouldBlock;
    return r;
  }
  fuzz::FakeDatagram d = std::move(g_queue.front());
  g_queue.pop_front();
  if (from != nullptr) sender(d.from, from);
  if (d.bytes.size() > capacity) {
    r.status = platform::ReceiveStatus::TooLarge;
    return r;
  }
  // The guard skips memcpy for an empty datagram, whose data() may be null.
  if (!d.bytes.empty()) std::memcpy(buffer, d.bytes.data(), d.bytes.size());
  r.status = platform::ReceiveStatus::Ok;
  r.bytes = d.bytes.size();
  return r;
}

// The address is used as given, in network byte order, with port 161.
void Ipv4Sender(uint32_t address, platform::Ipv4Endpoint* out) {
  out->address = address;
  out->port = 161;
}

// The same four address bytes fill the network field and the first four node bytes. The last two
// node bytes are left as the caller had them.
void IpxSender(uint32_t address, platform::IpxEndpoint* out) {
  std::memcpy(out->network, &address, 4);
  std::memcpy(out->node, &address, 4);
  out->socket = 0x900F;
}

}  // namespace

namespace fuzz {

void QueueDatagrams(std::vector<FakeDatagram> datagrams) {
  // Leftover datagrams from an earlier input are discarded along with the send count.
  g_queue.assign(std::make_move_iterator(datagrams.begin()), std::make_move_iterator(datagrams.end()));
  g_sent = 0;
}

size_t SentDatagrams() { return g_sent; }

}  // namespace fuzz

namespace platform {

int64_t MonotonicMicroseconds() { return g_nowMicroseconds; }
// Milliseconds, truncated and then wrapped to 32 bits; for example, 2,500,999 µs gives 2500.
uint32_t TickCount() { return static_cast<uint32_t>(g_nowMicroseconds / 1000); }

int SocketsStart() { return 1; }
int SocketsStop() { return 0; }
bool SocketsStarted() { return true; }

// A null text returns kAddressNone instead of reaching inet_addr.
uint32_t InetAddr(const char* text) {
  if (text == nullptr) return kAddressNone;
  return ::inet_addr(text);
}

std::string InetNtoa(uint32_t address) {
  in_addr a{};
  a.s_addr = address;
  // The buffer is zeroed, so a failed inet_ntop yields an empty string.
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

DatagramSocket::~DatagramSocket() { Close(); }
// The source is left with kInvalid, so only one object holds the handle.
DatagramSocket::DatagramSocket(DatagramSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kInvalid; }
DatagramSocket& DatagramSocket::operator=(DatagramSocket&& other) noexcept {
  if (this != &other) {
    handle_ = other.handle_;
    other.handle_ = kInvalid;
  }
  return *this;
}
// No system socket is created; each factory returns a fixed handle.
DatagramSocket DatagramSocket::OpenUdp() { return DatagramSocket(3); }
DatagramSocket DatagramSocket::OpenIpx() { return DatagramSocket(4); }
void DatagramSocket::Close() { handle_ = kInvalid; }
bool DatagramSocket::Bind(const Ipv4Endpoint&) { return IsOpen(); }
bool DatagramSocket::Bind(const IpxEndpoint&) { return IsOpen(); }
bool DatagramSocket::SetNonBlocking(bool) { return IsOpen(); }
bool DatagramSocket::SetBroadcast(bool) { return IsOpen(); }
int DatagramSocket::SetReceiveBuffer(int bytes) { return bytes; }
bool DatagramSocket::LocalEndpoint(Ipv4Endpoint* out) const {
  *out = Ipv4Endpoint{htonl(0x7F000001u), 40000};
  return IsOpen();
}
// Nothing more will come: the wait takes all the time it was given.
WaitResult DatagramSocket::WaitReadable(int64_t microseconds) const {
  // Waits of zero or less still add 1 µs, so a deadline-driven loop always advances and times out
  // once the queue is empty.
  g_nowMicroseconds += microseconds > 0 ? microseconds : 1;
  return g_queue.empty() ? WaitResult::Timeout : WaitResult::Ready;
}
WaitResult DatagramSocket::WaitWritable(int64_t) const { return WaitResult::Ready; }
// The reply claims the whole datagram was sent.
int DatagramSocket::SendTo(const void*, size_t size, const Ipv4Endpoint&) {
  ++g_sent;
  return static_cast<int>(size);
}
int DatagramSocket::SendTo(const void*, size_t size, const IpxEndpoint&) {
  ++g_sent;
  return static_cast<int>(size);
}
ReceiveResult DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, Ipv4Endpoint* from) {
  return Pop(buffer, capacity, from, &Ipv4Sender);
}
ReceiveResult DatagramSocket::ReceiveFrom(void* buffer, size_t capacity, IpxEndpoint* from) {
  return Pop(buffer, capacity, from, &IpxSender);
}

}  // namespace platform
}  // namespace dravenix
