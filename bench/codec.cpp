// Codec benchmark: the search's 7-object GetRequest and a typical device's
// answer to it, encoded and decoded by our BER codec and, beside it, by
// net-snmp's library. Our codec must not allocate per message and must encode
// and decode at least 10 times faster than net-snmp; the run prints both ratios.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "snmp/ber_decoder.h"
#include "snmp/ber_encoder.h"
#include "snmp/community_settings.h"
#include "snmp/snmp_request.h"

#if DRAVENIX_BENCH_NETSNMP
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#endif

// ---- Heap allocation counter ----
//
// malloc itself is replaced (forwarding to glibc's allocator), so operator
// new and the C allocations inside net-snmp are both seen. Counting is off
// while a benchmark is timed: an atomic increment per allocation would tax
// the allocating side of the comparison.
#if DRAVENIX_BENCH_COUNT_ALLOCS
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* p, size_t size);
void __libc_free(void* p);
}

namespace {
std::atomic<bool> g_countAllocs{false};
std::atomic<uint64_t> g_allocs{0};

inline void NoteAlloc() {
  if (g_countAllocs.load(std::memory_order_relaxed)) g_allocs.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(size_t size) noexcept {
  NoteAlloc();
  return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) noexcept {
  NoteAlloc();
  return __libc_calloc(count, size);
}
void* realloc(void* p, size_t size) noexcept {
  NoteAlloc();
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
}
#endif

namespace {

using dravenix::snmp::BerDecoder;
using dravenix::snmp::BerEncoder;
using dravenix::snmp::SnmpRequest;
using dravenix::snmp::Varbind;

// The search's objects, in the order every answer carries them.
constexpr const char* kSearchOids[] = {
    "1.3.6.1.4.1.4817.2.3.9.1.1.7.0",     // device identification (model)
    "1.3.6.1.2.1.1.5.0",                  // sysName
    "1.3.6.1.2.1.2.2.1.6.1",              // ifPhysAddress.1
    "1.3.6.1.4.1.4817.2.4.3.3906.1.3.0",  // product code
    "1.3.6.1.2.1.1.1.0",                  // sysDescr
    "1.3.6.1.2.1.1.6.0",                  // sysLocation
    "1.3.6.1.4.1.3906.2.3.4.5.2.6.0",     // node type
};
constexpr int kObjectCount = 7;
constexpr int32_t kRequestId = 200;

// What a typical print server answers, one entry per object above.
struct AnswerValue {
  uint32_t type;
  std::string octets;  // octet kinds
  int32_t integer;     // integer kinds
};

const std::vector<AnswerValue>& AnswerValues() {
  static const std::vector<AnswerValue> values = {
      {DRAVENIX_TAG_OCTET_STRING,
       "MFG:Acme;CMD:PJL,PCL,POSTSCRIPT;MDL:LaserStar 5200;CLS:PRINTER;DES:Acme LaserStar 5200;", 0},
      {DRAVENIX_TAG_OCTET_STRING, "LS5200-3F-EAST", 0},
      {DRAVENIX_TAG_OCTET_STRING, std::string("\x00\x80\x92\x1a\x2b\x3c", 6), 0},
      {DRAVENIX_TAG_INTEGER, "", 4352},
      {DRAVENIX_TAG_OCTET_STRING, "Acme LaserStar 5200 Ethernet print server, firmware 1.42.0", 0},
      {DRAVENIX_TAG_OCTET_STRING, "Building 3, floor 2, copy room", 0},
      {DRAVENIX_TAG_INTEGER, "", 2},
  };
  return values;
}

// The request a search worker prepares: read community, GetRequest, id 200,
// the seven objects with NULL values.
void PrepareSearchRequest(SnmpRequest& request) {
  request.SetHeader(dravenix::snmp::kDefaultReadCommunity, dravenix::snmp::kPduGetRequest,
                    dravenix::snmp::SNMP_TRANSPORT_IP, kRequestId);
  std::vector<VarbindRecord> records(kObjectCount);
  for (int i = 0; i < kObjectCount; ++i) {
    std::snprintf(records[i].oid, sizeof records[i].oid, "%s", kSearchOids[i]);
    records[i].type = DRAVENIX_TAG_NULL;
  }
  request.AddVarbinds(records.data(), kObjectCount);
  request.version = 0;
  request.errorStatus = 0;
  request.errorIndex = 0;
  request.varbindCount = kObjectCount;
}

// The answer as bytes; our encoder writes it (0xA2, GetResponse), and the
// checks below have both decoders read it back.
std::vector<uint8_t> BuildAnswer() {
  SnmpRequest answer;
  answer.SetHeader(dravenix::snmp::kDefaultReadCommunity, 2, dravenix::snmp::SNMP_TRANSPORT_IP,
                   kRequestId);
  std::vector<VarbindRecord> records(kObjectCount);
  for (int i = 0; i < kObjectCount; ++i) {
    const AnswerValue& v = AnswerValues()[static_cast<size_t>(i)];
    std::snprintf(records[i].oid, sizeof records[i].oid, "%s", kSearchOids[i]);
    records[i].type = v.type;
    if (v.type == DRAVENIX_TAG_INTEGER) {
      records[i].length = static_cast<uint32_t>(v.integer);
    } else {
      std::memcpy(records[i].value, v.octets.data(), v.octets.size());
      records[i].length = static_cast<uint32_t>(v.octets.size());
    }
  }
  answer.AddVarbinds(records.data(), kObjectCount);
  answer.varbindCount = kObjectCount;
  uint8_t buffer[SnmpRequest::kBufferSize];
  uint16_t size = 0;
  if (BerEncoder().Encode(answer, buffer, size, sizeof buffer) != 0) return {};
  return std::vector<uint8_t>(buffer, buffer + size);
}

std::vector<uint8_t> EncodeOurRequest() {
  SnmpRequest request;
  PrepareSearchRequest(request);
  uint8_t buffer[SnmpRequest::kBufferSize];
  uint16_t size = 0;
  if (BerEncoder().Encode(request, buffer, size, sizeof buffer) != 0) return {};
  return std::vector<uint8_t>(buffer, buffer + size);
}

// Allocations per call of `op`, counted over a batch after one warm-up call.
template <typename Op>
void CountAllocations(benchmark::State& state, Op&& op) {
#if DRAVENIX_BENCH_COUNT_ALLOCS
  constexpr int kBatch = 64;
  op();
  g_allocs.store(0);
  g_countAllocs.store(true);
  for (int i = 0; i < kBatch; ++i) op();
  g_countAllocs.store(false);
  state.counters["allocs_per_op"] = static_cast<double>(g_allocs.load()) / kBatch;
#else
  (void)state;
  (void)op;
#endif
}

// ---- Ours ----

void BM_EncodeOurs(benchmark::State& state) {
  SnmpRequest request;
  PrepareSearchRequest(request);
  BerEncoder encoder;
  uint8_t buffer[SnmpRequest::kBufferSize];
  uint16_t size = 0;
  auto encode = [&] { return encoder.Encode(request, buffer, size, sizeof buffer); };
  if (encode() != 0) {
    state.SkipWithError("encode failed");
    return;
  }
  CountAllocations(state, encode);
  for (auto _ : state) {
    int rc = encode();
    benchmark::DoNotOptimize(rc);
    benchmark::DoNotOptimize(buffer);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DecodeOurs(benchmark::State& state) {
  const std::vector<uint8_t> answer = BuildAnswer();
  SnmpRequest request;
  PrepareSearchRequest(request);
  BerDecoder decoder;
  auto decode = [&] { return decoder.Decode(request, answer.data(), answer.size()); };
  if (answer.empty() || decode() != 0) {
    state.SkipWithError("decode failed");
    return;
  }
  CountAllocations(state, decode);
  for (auto _ : state) {
    int rc = decode();
    benchmark::DoNotOptimize(rc);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EncodeOurs)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DecodeOurs)->Unit(benchmark::kNanosecond);

// ---- net-snmp ----

#if DRAVENIX_BENCH_NETSNMP
constexpr const char* kNetSnmpApp = "dravenix-bench";

struct NetSnmp {
  netsnmp_session session{};
  std::string stateDir;  // private, removed at exit
  std::vector<std::vector<oid>> names;  // parsed once, as an application keeps them
  std::string community = dravenix::snmp::kDefaultReadCommunity;
};

NetSnmp& NetSnmpState() {
  static NetSnmp state;
  return state;
}

// Library set-up without configuration files, MIB files or logging; no
// session is opened, so nothing touches the network. The library insists on
// a certificate index directory under its state directory, so that points at
// a private temporary directory instead of the system's.
bool InitNetSnmp() {
  NetSnmp& ns = NetSnmpState();
  std::error_code ec;
  std::string dir = (std::filesystem::temp_directory_path(ec) / "dravenix-bench-XXXXXX").string();
  if (ec || mkdtemp(&dir[0]) == nullptr) return false;
  ns.stateDir = dir;
  netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_PERSISTENT_DIR, dir.c_str());
  setenv("MIBS", "", 1);
  setenv("MIBDIRS", "", 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_LOAD_HOST_FILES, 1);
  // With no handler at all the library falls back to stderr; a null handler keeps it quiet.
  snmp_disable_log();
  netsnmp_register_loghandler(NETSNMP_LOGHANDLER_NONE, LOG_DEBUG);
  init_snmp(kNetSnmpApp);

  snmp_sess_init(&ns.session);
  ns.session.version = SNMP_VERSION_1;
  ns.session.community = reinterpret_cast<u_char*>(&ns.community[0]);
  ns.session.community_len = ns.community.size();
  for (const char* text : kSearchOids) {
    std::vector<oid> name;
    for (const char* p = text; *p;) {
      char* end = nullptr;
      name.push_back(static_cast<oid>(std::strtoul(p, &end, 10)));
      p = *end == '.' ? end + 1 : end;
    }
    ns.names.push_back(std::move(name));
  }
  return true;
}

void ShutdownNetSnmp() {
  snmp_shutdown(kNetSnmpApp);
  NetSnmp& ns = NetSnmpState();
  std::error_code ec;
  if (!ns.stateDir.empty()) std::filesystem::remove_all(ns.stateDir, ec);
}

// One GetRequest built as an application does it: a new PDU with the seven
// NULL varbinds, snmp_build into the packet buffer, the PDU freed. Returns the
// message's first byte and its size through `message`/`size`.
bool NetSnmpBuild(u_char** buffer, size_t* capacity, const u_char** message, size_t* size) {
  NetSnmp& ns = NetSnmpState();
  netsnmp_pdu* pdu = snmp_pdu_create(SNMP_MSG_GET);
  pdu->version = SNMP_VERSION_1;
  pdu->reqid = kRequestId;
  for (const auto& name : ns.names) snmp_add_null_var(pdu, name.data(), name.size());
  size_t offset = 0;
  const int rc = snmp_build(buffer, capacity, &offset, &ns.session, pdu);
  snmp_free_pdu(pdu);
  if (rc != 0) return false;
  // Reverse encoding writes from the end of the buffer backwards.
  const bool reverse =
      netsnmp_ds_get_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_REVERSE_ENCODE) != 0;
  *message = reverse ? *buffer + *capacity - offset : *buffer;
  *size = offset;
  return true;
}

// One answer parsed as the library's own receive path does it: a zeroed PDU,
// snmp_parse, the PDU freed. `inspect` sees the parsed PDU before it is freed.
template <typename Inspect>
bool NetSnmpParse(std::vector<uint8_t>& answer, Inspect&& inspect) {
  NetSnmp& ns = NetSnmpState();
  auto* pdu = static_cast<netsnmp_pdu*>(std::calloc(1, sizeof(netsnmp_pdu)));
  const int rc = snmp_parse(nullptr, &ns.session, pdu, answer.data(), answer.size());
  const bool ok = rc == 0 && inspect(pdu);
  snmp_free_pdu(pdu);
  return ok;
}

void BM_EncodeNetSnmp(benchmark::State& state) {
  size_t capacity = 2048;
  auto* buffer = static_cast<u_char*>(std::malloc(capacity));
  const u_char* message = nullptr;
  size_t size = 0;
  auto build = [&] { return NetSnmpBuild(&buffer, &capacity, &message, &size); };
  if (!build()) {
    state.SkipWithError("snmp_build failed");
  } else {
    CountAllocations(state, build);
    for (auto _ : state) {
      bool ok = build();
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(message);
      benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
  }
  std::free(buffer);
}

void BM_DecodeNetSnmp(benchmark::State& state) {
  std::vector<uint8_t> answer = BuildAnswer();
  auto keep = [](netsnmp_pdu* pdu) {
    benchmark::DoNotOptimize(pdu->variables);
    return pdu->variables != nullptr;
  };
  auto parse = [&] { return NetSnmpParse(answer, keep); };
  if (answer.empty() || !parse()) {
    state.SkipWithError("snmp_parse failed");
    return;
  }
  CountAllocations(state, parse);
  for (auto _ : state) {
    bool ok = parse();
    benchmark::DoNotOptimize(ok);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EncodeNetSnmp)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_DecodeNetSnmp)->Unit(benchmark::kNanosecond);
#endif

// ---- Fixture checks: a benchmark of a failing codec measures nothing ----

bool CheckOurDecode(const std::vector<uint8_t>& answer) {
  SnmpRequest request;
  PrepareSearchRequest(request);
  if (BerDecoder().Decode(request, answer.data(), answer.size()) != 0) return false;
  if (request.responsePduType != 2 || request.responseRequestId != kRequestId) return false;
  for (int i = 0; i < kObjectCount; ++i) {
    const Varbind& vb = *request.varbinds[static_cast<size_t>(i)];
    const AnswerValue& want = AnswerValues()[static_cast<size_t>(i)];
    if (vb.OidText(0) != kSearchOids[i] || static_cast<uint32_t>(vb.responseType) != want.type)
      return false;
    if (want.type == DRAVENIX_TAG_INTEGER) {
      if (vb.responseInteger != want.integer) return false;
    } else {
      const auto& got = *vb.responseOctets;
      if (got.length != want.octets.size() ||
          std::memcmp(got.data.data(), want.octets.data(), got.length) != 0)
        return false;
    }
  }
  return true;
}

#if DRAVENIX_BENCH_NETSNMP
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char piece[4];
  for (uint8_t b : bytes) {
    std::snprintf(piece, sizeof piece, "%02x ", b);
    out += piece;
  }
  return out;
}

bool CheckNetSnmp(std::vector<uint8_t> answer, const std::vector<uint8_t>& ourRequest) {
  auto same = [](netsnmp_pdu* pdu) {
    if (pdu->command != SNMP_MSG_RESPONSE || pdu->reqid != kRequestId) return false;
    int i = 0;
    for (netsnmp_variable_list* v = pdu->variables; v; v = v->next_variable, ++i) {
      if (i >= kObjectCount) return false;
      const AnswerValue& want = AnswerValues()[static_cast<size_t>(i)];
      if (v->type != want.type) return false;
      if (want.type == DRAVENIX_TAG_INTEGER) {
        if (*v->val.integer != want.integer) return false;
      } else if (v->val_len != want.octets.size() ||
                 std::memcmp(v->val.string, want.octets.data(), v->val_len) != 0) {
        return false;
      }
    }
    return i == kObjectCount;
  };
  if (!NetSnmpParse(answer, same)) {
    std::fprintf(stderr, "net-snmp does not read the answer back\n");
    return false;
  }

  size_t capacity = 2048;
  auto* buffer = static_cast<u_char*>(std::malloc(capacity));
  const u_char* message = nullptr;
  size_t size = 0;
  const bool built = NetSnmpBuild(&buffer, &capacity, &message, &size);
  std::vector<uint8_t> theirs;
  if (built) theirs.assign(message, message + size);
  std::free(buffer);
  if (!built) {
    std::fprintf(stderr, "snmp_build failed\n");
    return false;
  }
  if (theirs != ourRequest) {
    std::fprintf(stderr, "request bytes differ\n ours:    %s\n netsnmp: %s\n", Hex(ourRequest).c_str(),
                 Hex(theirs).c_str());
    return false;
  }
  return true;
}
#endif

// ---- Reporting: the default display, then the decode ratio ----

class RatioReporter : public benchmark::BenchmarkReporter {
 public:
  explicit RatioReporter(benchmark::BenchmarkReporter* inner) : inner_(inner) {}

  bool ReportContext(const Context& context) override { return inner_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
      if (run.error_occurred || !(mean || run.run_type == Run::RT_Iteration)) continue;
      const std::string name = run.run_name.function_name;
      double* slot = name == "BM_DecodeOurs"      ? &decode_.ours
                     : name == "BM_DecodeNetSnmp" ? &decode_.theirs
                     : name == "BM_EncodeOurs"    ? &encode_.ours
                     : name == "BM_EncodeNetSnmp" ? &encode_.theirs
                                                  : nullptr;
      if (slot && (mean || !(*slot > 0))) *slot = run.GetAdjustedCPUTime();
    }
    inner_->ReportRuns(runs);
  }

  void Finalize() override {
    inner_->Finalize();
    // Keep machine-readable formats on stdout clean.
    const bool console = dynamic_cast<benchmark::ConsoleReporter*>(inner_) != nullptr;
    std::ostream& out = console ? inner_->GetOutputStream() : inner_->GetErrorStream();
    for (const auto& [what, pair] : {std::pair<const char*, const Pair&>{"encode", encode_}, {"decode", decode_}}) {
      if (!(pair.ours > 0) || !(pair.theirs > 0)) continue;
      const double ratio = pair.theirs / pair.ours;
      char line[160];
      std::snprintf(line, sizeof line,
                    "%s ratio (net-snmp / ours, CPU ns per message): %.1f  [%.1f / %.1f; target >= 10: %s]\n",
                    what, ratio, pair.theirs, pair.ours, ratio >= 10.0 ? "met" : "NOT met");
      out << line;
    }
    out << std::flush;
  }

 private:
  struct Pair {
    double ours = 0;
    double theirs = 0;
  };
  benchmark::BenchmarkReporter* inner_;
  Pair encode_, decode_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<uint8_t> answer = BuildAnswer();
  const std::vector<uint8_t> request = EncodeOurRequest();
  if (answer.empty() || request.empty() || !CheckOurDecode(answer)) {
    std::fprintf(stderr, "our codec does not round-trip the fixtures\n");
    return 1;
  }
#if DRAVENIX_BENCH_NETSNMP
  const char* kPeerNote = "net-snmp builds the same request bytes and reads the answer alike";
  const bool netsnmpReady = InitNetSnmp() && CheckNetSnmp(answer, request);
  if (!netsnmpReady) {
    std::fprintf(stderr, "net-snmp set-up failed\n");
    ShutdownNetSnmp();
    return 1;
  }
#else
  const char* kPeerNote = "net-snmp not built in";
#endif
  std::fprintf(stderr, "GetRequest %zu bytes, GetResponse %zu bytes; %s\n", request.size(),
               answer.size(), kPeerNote);

  RatioReporter reporter(benchmark::CreateDefaultDisplayReporter());
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
#if DRAVENIX_BENCH_NETSNMP
  ShutdownNetSnmp();
#endif
  return 0;
}
