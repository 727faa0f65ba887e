#include "platform/icmp.h"

#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/clock.h"

namespace dravenix::platform {
namespace {

constexpr size_t kHeaderSize = 8;
constexpr size_t kRequestSize = kHeaderSize + kEchoPayloadSize;

std::atomic<uint16_t> g_sequence{0};

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

uint16_t Checksum(const uint8_t* data, size_t size) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  if (size % 2) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// The echo reply to this request: type 0, same identifier, sequence and payload.
bool IsOurReply(const uint8_t* icmp, size_t size, uint16_t id, uint16_t sequence) {
  return size >= kRequestSize && icmp[0] == ICMP_ECHOREPLY && icmp[1] == 0 && GetU16(icmp + 4) == id &&
         GetU16(icmp + 6) == sequence && std::memcmp(icmp + kHeaderSize, kEchoPayload, kEchoPayloadSize) == 0;
}

}  // namespace

int SystemEcho(uint32_t address) {
  // A datagram socket needs no privilege; the kernel picks the identifier
  // and hands it only the replies that carry it. A raw socket sees every
  // ICMP message the host receives.
  bool datagram = true;
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) {
    datagram = false;
    fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  }
  if (fd < 0) return -1;
  Descriptor socketFd(fd);

  uint16_t id = static_cast<uint16_t>(getpid());
  const uint16_t sequence = ++g_sequence;
  uint8_t request[kRequestSize] = {};
  request[0] = ICMP_ECHO;
  PutU16(request + 4, id);
  PutU16(request + 6, sequence);
  std::memcpy(request + kHeaderSize, kEchoPayload, kEchoPayloadSize);
  PutU16(request + 2, Checksum(request, sizeof request));

  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  if (sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
    return 0;  // no route, or a broadcast address: nobody was asked
  if (datagram) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    id = ntohs(local.sin_port);
  }

  const int64_t deadline = MonotonicMicroseconds() + int64_t{kEchoTimeoutMs} * 1000;
  uint8_t buffer[1500];
  for (;;) {
    const int64_t left = deadline - MonotonicMicroseconds();
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>((left + 999) / 1000));
    if (ready < 0 && errno != EINTR) return 0;
    if (ready <= 0) continue;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t n = recvfrom(fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return 0;  // an error report for the request: no reply will come
    }
    if (from.sin_addr.s_addr != address) continue;
    const uint8_t* icmp = buffer;
    size_t size = static_cast<size_t>(n);
    if (!datagram) {  // a raw socket gets the IP header as well
      const size_t headerLength = size > 0 ? static_cast<size_t>(buffer[0] & 0x0F) * 4 : 0;
      if (headerLength < 20 || headerLength > size) continue;
      icmp += headerLength;
      size -= headerLength;
    }
    if (IsOurReply(icmp, size, id, sequence)) return 1;
  }
}

}  // namespace dravenix::platform
