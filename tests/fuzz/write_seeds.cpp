// Writes the decoder's seed corpus: every valid answer and every malformed
// datagram of the unit tables, one file each, into a fresh directory.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "answer_datagrams.h"
#include "hex.h"
#include "malformed_datagrams.h"

namespace fs = std::filesystem;
using dravenix::test::NamedDatagram;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  fs::remove_all(dir);
  fs::create_directories(dir);
  int count = 0;
  auto write = [&](const char* prefix, const NamedDatagram& d) {
    const auto bytes = dravenix::test::FromHex(d.hex);
    std::ofstream(dir / (std::string(prefix) + d.name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++count;
  };
  for (const NamedDatagram& d : dravenix::test::kValidAnswers) write("valid_", d);
  for (const NamedDatagram& d : dravenix::test::kMalformedDatagrams) write("malformed_", d);
  std::printf("%d seeds in %s\n", count, dir.string().c_str());
  return 0;
}
