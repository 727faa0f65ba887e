// A stand-in for the platform's sockets and clock, for fuzz targets that
// drive the real exchange code without a network: datagrams queued here are
// what a socket receives, and waiting for more moves a fake clock on, so a
// broadcast's collection ends as soon as the queue is empty.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dravenix::fuzz {

struct FakeDatagram {
  std::vector<uint8_t> bytes;
  uint32_t from = 0;  // IPv4 sender, network byte order; IPX senders take its bytes as the node
};

// Replaces the receive queue; sends are counted and dropped.
void QueueDatagrams(std::vector<FakeDatagram> datagrams);
size_t SentDatagrams();

}  // namespace dravenix::fuzz
