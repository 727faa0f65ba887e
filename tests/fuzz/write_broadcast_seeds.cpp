// Writes fuzz_broadcast's seed corpus into a fresh directory: whole answers
// of a search, over-long texts, error answers, foreign request ids, several
// answers in one input.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "broadcast_input.h"
#include "snmp_fixtures.h"

namespace fs = std::filesystem;
using dravenix::test::Bytes;
using dravenix::test::Concat;
using dravenix::test::Integer;
using dravenix::test::Tlv;
namespace fz = dravenix::fuzz;

namespace {

// The content bytes of a dotted name.
Bytes OidContent(const char* dotted) {
  // Arcs are read with strtoul up to the terminator. The first two arcs fold into one byte, so
  // "1.3" gives 1*40+3 = 43. At least two arcs are needed.
  std::vector<unsigned long> arcs;
  for (const char* p = dotted; *p;) {
    char* end = nullptr;
    arcs.push_back(std::strtoul(p, &end, 10));
    // A dot is skipped; any other character ends the loop because end points at the terminator.
    p = *end == '.' ? end + 1 : end;
  }
  Bytes out{static_cast<uint8_t>(arcs[0] * 40 + arcs[1])};
  for (size_t i = 2; i < arcs.size(); ++i) {
    Bytes base128;
    unsigned long v = arcs[i];
    do {
      // 7-bit groups are prepended, and only the first one written (the lowest) lacks the 0x80
      // bit. For example, 4817 = 37*128+81 becomes 0xA5 0x51.
      base128.insert(base128.begin(), static_cast<uint8_t>((v & 0x7F) | (base128.empty() ? 0 : 0x80)));
      v >>= 7;
    } while (v != 0);
    out.insert(out.end(), base128.begin(), base128.end());
  }
  return out;
}

Bytes Text(const std::string& s) { return Tlv(0x04, Bytes(s.begin(), s.end())); }

// Value i is paired with kAsked[i], so Answer takes at most kAskedCount values.
Bytes Entry(size_t asked, const Bytes& value) {
  return Tlv(0x30, Concat({Tlv(0x06, OidContent(fz::kAsked[asked].oid)), value}));
}

// The defaults give a clean answer carrying the request id the fuzz target asks with.
Bytes Answer(const std::vector<Bytes>& values, int32_t errorStatus = 0, int32_t requestId = fz::kRequestId) {
  Bytes entries;
  for (size_t i = 0; i < values.size(); ++i) {
    const Bytes e = Entry(i, values[i]);
    entries.insert(entries.end(), e.begin(), e.end());
  }
  return dravenix::test::Response(entries, requestId, errorStatus);
}

// The eight values follow the order of kAsked. The description lands in slot 4, which is asked as
// OCTET STRING.
std::vector<Bytes> Printer(const std::string& deviceId, const std::string& description) {
  return {Text(deviceId),
          Text("PRN-LOBBY"),
          Tlv(0x04, Bytes{0x02, 0xd7, 0x3a, 0x50, 0x00, 0x01}),
          Integer(4352),
          Text(description),
          Text("Building C"),
          Integer(1),
          Integer(3)};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
    return 2;
  }
  const fs::path dir = argv[1];
  // Earlier contents are wiped so the directory holds only these seeds.
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A 300-byte filler, used to build the over-long identity and description texts.
  const std::string longText(300, 'x');
  const Bytes whole = Answer(Printer("MFG:Dravenix;MDL:DX-410;CLS:PRINTER;", "Dravenix DX-410"));
  const Bytes longId = Answer(Printer("MFG:Dravenix;MDL:" + longText + ";", "Dravenix DX-410"));
  const Bytes longDescription = Answer(Printer("MDL:DX-410;", longText));
  std::vector<Bytes> partial = Printer("MDL:DX-410;", "short");
  // Only the first three values are kept: the device id, the name and the six raw bytes.
  partial.resize(3);
  // Two NULL values under error status 2. The fuzz target keeps this answer only when the
  // kKeepErrors flag is set.
  const Bytes error = Answer({Bytes{0x05, 0x00}, Bytes{0x05, 0x00}}, 2);
  const struct {
    const char* name;
    uint8_t flags;
    std::vector<Bytes> datagrams;
  } seeds[] = {
      {"whole", 0, {whole}},
      {"long_device_id", 0, {longId}},
      {"long_description", 0, {longDescription}},
      {"long_then_short", 0, {longDescription, whole, longId}},
      {"partial", 0, {Answer(partial)}},
      {"error_kept", fz::kKeepErrors, {error, whole}},
      {"error_dropped", 0, {error, whole}},
      {"foreign_request_id", 0, {Answer(Printer("MDL:X;", "x"), 0, 4711), whole}},
      {"ipx", fz::kIpx, {whole, longDescription}},
  };
  int count = 0;
  for (const auto& s : seeds) {
    // With at most three datagrams, every one gets a two-byte length prefix; only a fourth would
    // run to the end unframed.
    const std::vector<uint8_t> bytes = fz::JoinInput(s.flags, s.datagrams);
    std::ofstream(dir / s.name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++count;
  }
  std::printf("%d seeds in %s\n", count, dir.string().c_str());
  return 0;
}
