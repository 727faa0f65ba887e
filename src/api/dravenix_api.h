// The library's C++ face for its own programs (the dravenix tool, the
// simulator's tests, the benchmarks): search, read and write raw objects,
// send settings, diagnose, recommend, resolve, and the host's adapters, in
// plain values. Results are the named codes of dravenix.h (DRAVENIX_*), the
// same numbers the C exports return.
//
// Not installed with the development package: a C++ interface of strings and
// vectors binds its caller to the library's compiler and standard library,
// and it changes with the tool. Hosts use the C header.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dravenix.h"

// Default visibility, so that libdravenix.so can export the face under its
// own version node (src/exports/dravenix.map); nothing on Windows, whose DLL
// exports only the C functions its .def names.
#if defined(_WIN32)
#define DRAVENIX_CXX_API
#else
#define DRAVENIX_CXX_API __attribute__((visibility("default")))
#endif

namespace dravenix::api {

// ---- Sockets, communities, result meanings --------------------------------

// Starts the platform's sockets for the object's lifetime.
class DRAVENIX_CXX_API SocketsSession {
 public:
  SocketsSession();
  ~SocketsSession();
  SocketsSession(const SocketsSession&) = delete;
  SocketsSession& operator=(const SocketsSession&) = delete;
};

// The communities the library's own requests use (search, capabilities,
// diagnosis read with `read`; settings and fixes write with `write`).
// The defaults come from DRAVENIX_READ_COMMUNITY / DRAVENIX_WRITE_COMMUNITY.
DRAVENIX_CXX_API std::string ReadCommunity();
DRAVENIX_CXX_API std::string WriteCommunity();
DRAVENIX_CXX_API void SetReadCommunity(const std::string& community);
DRAVENIX_CXX_API void SetWriteCommunity(const std::string& community);

// Which exports a code comes from: the same number means different things.
enum class Family {
  kSnmp,           // an SNMP exchange: DRAVENIX_SNMP_*, or the agent's error status
  kSearch,         // a search
  kAttribute,      // ReadCapabilities
  kHostName,       // ResolveFirstAddress
  kDiagnosis,      // diagnosis, recommendation, settings and name checks: DRAVENIX_DIAG_*
  kDiagnosisCode,  // a verdict: DRAVENIX_DIAGCODE_*
  kDiagnosisType,  // what a verdict's name holds: DRAVENIX_DIAGTYPE_*
  kTool,           // what the tool reports beside the library's results: DRAVENIX_TOOL_*
};
// The meaning of `code` in `family`; "unknown result" for a code it lacks.
DRAVENIX_CXX_API std::string Meaning(Family family, int code);

// ---- Raw objects -----------------------------------------------------------

// The request id the library's own reads start from (the search's and the
// diagnosis's); each further request of an exchange carries the next one.
constexpr int32_t kReadRequestId = 200;

// One variable binding, as received or to be sent. `type` is a DRAVENIX_TAG_*.
struct Object {
  std::string oid;
  uint32_t type = DRAVENIX_TAG_NULL;
  int32_t integer = 0;          // the integer kinds (Counter, Gauge, TimeTicks as their bits)
  std::vector<uint8_t> octets;  // OCTET STRING, Opaque; IpAddress as its four bytes in order
  std::string oidValue;         // OBJECT IDENTIFIER, dotted
  bool valueKnown = true;       // false: a broadcast answer kept no value of this kind
  bool cut = false;             // the value was longer than a broadcast keeps (255 bytes)
};

// The device objects the library's own requests name, as the device
// protocol has them, for programs that ask devices about themselves.
struct DeviceObjects {
  const char* sysName;  // the node name
  const char* mac;      // the MAC of the device's first interface
  const char* address;  // the settings objects a send writes
  const char* mask;
  const char* gateway;
  const char* method;
};
DRAVENIX_CXX_API const DeviceObjects& Objects();

// Whether `type` carries its value in `integer`.
DRAVENIX_CXX_API bool IsIntegerType(uint32_t type);

// The result of one request to one agent.
struct Reply {
  int result = DRAVENIX_SNMP_NO_ANSWER;  // 0, the agent's error status (1 to 5), or DRAVENIX_SNMP_*
  int32_t errorIndex = 0;                // the agent's error index (1-based), when result > 0
  int tries = 0;                         // requests sent
  std::vector<Object> objects;           // the answer's bindings, when result is 0
};

// Unicast exchanges with one agent. Each request carries the next request id
// after `firstRequestId`, so the agent's log tells one exchange's requests apart.
struct AgentOptions {
  std::string address;  // dotted IPv4
  std::string community;
  int32_t timeoutSeconds = 2;
  int32_t timeoutMicroseconds = 0;
  int retries = 0;  // further tries after no answer
  int32_t firstRequestId = kReadRequestId;
};
class DRAVENIX_CXX_API Agent {
 public:
  explicit Agent(const AgentOptions& options);
  ~Agent();
  Agent(const Agent&) = delete;
  Agent& operator=(const Agent&) = delete;

  Reply Get(const std::vector<std::string>& oids);
  Reply GetNext(const std::string& oid);
  // `values` hold type and value; a value the request cannot carry (more than
  // 255 bytes, an unknown type) gives DRAVENIX_SNMP_ENCODE_FAILED, nothing sent.
  Reply Set(const std::vector<Object>& values);

 private:
  struct Exchange;
  std::unique_ptr<Exchange> exchange_;
};

// One GetRequest broadcast from each of `localAddresses` at once.
struct BroadcastOptions {
  std::vector<std::string> localAddresses;
  std::vector<std::string> oids;
  std::string community;
  int waitSeconds = 2;
  bool keepErrors = false;  // keep answers that carry an error status (values empty)
  int32_t firstRequestId = kReadRequestId;
  std::atomic<int>* answerCount = nullptr;  // counts answers while the broadcast runs
};
struct Responder {
  std::string address;
  int32_t errorStatus = 0;
  size_t answered = 0;          // bindings the answer carried
  std::vector<Object> objects;  // one per asked OID, in order; oid empty when not answered
};
struct BroadcastFrom {
  std::string localAddress;
  bool sent = false;  // false: no such local address, or the socket failed
  std::vector<Responder> responders;
  uint64_t droppedAnswers = 0;  // answers the broadcast's bounds left out
};
// In the order of options.localAddresses.
DRAVENIX_CXX_API std::vector<BroadcastFrom> Broadcast(const BroadcastOptions& options);

// ---- Address texts ---------------------------------------------------------

// The strict reading of a dotted IPv4 text that people type: four decimal
// parts 0 to 255 and no leading zeros, so no text can be taken for octal
// anywhere else. The address in host order.
DRAVENIX_CXX_API bool ReadStrictIpv4(const std::string& text, uint32_t* hostOrder);
// The one written form, "%u.%u.%u.%u".
DRAVENIX_CXX_API std::string Ipv4Text(uint32_t hostOrder);
// A MAC of six bytes as the library writes it (lowercase, ':'); "" for any
// other length.
DRAVENIX_CXX_API std::string MacText(const std::vector<uint8_t>& bytes);
// The address rules every send obeys (the library's, the dialog's and the
// tool's alike). Addresses in host order; a null mask or gateway is not
// checked, a null address checks the mask (and gateway) for a device that
// keeps `deviceAddress`. A mask of 0.0.0.0 passes when `zeroMaskAllowed`.
enum class SettingsField { kNone, kAddress, kMask, kGateway };
struct SettingsFault {
  SettingsField field = SettingsField::kNone;  // kNone: the settings pass
  std::string reason;  // the end of a sentence that starts with the value at fault
};
DRAVENIX_CXX_API SettingsFault CheckDeviceSettings(const uint32_t* address, const uint32_t* mask,
                                                   const uint32_t* gateway, bool zeroMaskAllowed,
                                                   uint32_t deviceAddress = 0);
// Whether the mask is shorter than the address's class would have it.
DRAVENIX_CXX_API bool ClassMismatch(uint32_t address, uint32_t mask);

// ---- The host --------------------------------------------------------------

// The host's IPv4 addresses the search broadcasts from, in its order.
DRAVENIX_CXX_API std::vector<std::string> SearchAddresses();
// Every IPv4 address of the host's interfaces (loopback excluded), for a broadcast.
DRAVENIX_CXX_API std::vector<std::string> InterfaceAddresses();

struct HostAddress {
  std::string address, mask, gateway;  // dotted
};
struct HostAdapter {
  std::string mac;  // lowercase, ':'
  std::vector<HostAddress> addresses;
};
// 0 with the host's adapters in table order, or the platform's error code.
DRAVENIX_CXX_API uint32_t HostAdapters(std::vector<HostAdapter>* adapters);

// Whether an ICMP echo to `address` is answered within 1 s. False also when
// there is no echo facility.
DRAVENIX_CXX_API bool AnswersEcho(const std::string& address);

struct Resolution {
  int result = 0;        // 0, or -1 when the resolver failed
  std::string address;   // the last address, "" when none
  uint32_t count = 0;    // addresses found
};
DRAVENIX_CXX_API Resolution ResolveName(const std::string& name);
// GetIPByName: the name's first IPv4 address. 0 or DRAVENIX_NAME_NOT_RESOLVED.
DRAVENIX_CXX_API int ResolveFirstAddress(const std::string& name, std::string* address);
// CheckNameResolution: 0, or DRAVENIX_DIAG_* (`expected` "" checks only that it is one address).
DRAVENIX_CXX_API int CheckName(const std::string& name, const std::string& expected);

// ---- Search ----------------------------------------------------------------

struct Device;
struct SearchOptions {
  std::string models;    // names to count, split at `separator`; "" counts every device
  char separator = ' ';
  int waitSeconds = 2;
  bool kindFilter = false;
  uint32_t kindMask = DRAVENIX_KIND_MASK_ALL;  // DRAVENIX_KIND_MASK_*
  // False: the exports' rule (more than 16 host addresses: no search,
  // DRAVENIX_TOO_MANY_LOCAL_ADDRESSES). True: search from every one.
  bool everyAddress = false;
  // Set: the broadcasts end within about 0.1 s once it is true, and no
  // device is asked anything more; what was found is returned.
  const std::atomic<bool>* stop = nullptr;
  // Each device as soon as its first answer is taken (once per MAC, before
  // the filters: passedFilters is false), on a search thread, one call at a
  // time; none after Search returns.
  std::function<void(const Device&)> onDevice;
};
// Where a device stands: on a usable address, on its factory address, or on
// a link-local one that some host interface cannot reach.
enum class DeviceState { kConfigured, kFactory, kLinkLocal };
// How a device was found: a host interface's broadcast, a range, or both.
enum class FoundBy { kBroadcast, kRange, kBoth };
struct Device {
  std::string nodeName, ipAddress, modelName, location, description;
  std::string mac;           // lowercase, ':'
  std::string localAddress;  // the host address whose broadcast it answered
  uint32_t address = 0;      // ipAddress, host order (0 when unreadable), for sorting
  int32_t productCode = 0;
  int32_t nodeType = 0;
  DeviceState state = DeviceState::kConfigured;
  bool passedFilters = false;
  // Other addresses that answered with the same MAC (a cloned MAC, or one
  // device with several addresses); the record is the first answer's.
  std::vector<std::string> otherAddresses;
  FoundBy foundBy = FoundBy::kBroadcast;  // a range's alone: localAddress is ""
  // Texts are as received, NULs included, up to 255 bytes; these were longer
  // and are cut there.
  bool nodeNameCut = false, modelNameCut = false, locationCut = false, descriptionCut = false;
};
struct SearchResult {
  int result = 0;  // 0, DRAVENIX_TOO_MANY_LOCAL_ADDRESSES, or DRAVENIX_OPTION*_UNREADABLE
  int32_t count = 0;  // devices that passed the filters
  std::vector<Device> devices;  // every device, once per MAC
  // The single match, when exactly one device passed.
  std::string name, address, mac;
  uint32_t capabilities = 0;  // DRAVENIX_CAPABILITY_*
  uint64_t droppedAnswers = 0;     // answers the broadcast's bounds left out
  uint32_t skippedInterfaces = 0;  // host addresses no broadcast went out from
};
// The library's headless search (as GetNumOfDeviceEx does, without its pause).
DRAVENIX_CXX_API SearchResult Search(const SearchOptions& options);
// The address a factory-fresh device answers from.
DRAVENIX_CXX_API std::string FactoryAddress();

// ---- Range search ----------------------------------------------------------

// The range search's default pace, datagrams a second.
DRAVENIX_CXX_API uint32_t DefaultRangeRate();
// Reads range texts ("A.B.C.D" or "A.B.C.D/LENGTH") as RangeSearch would:
// 0 and the number of addresses they ask, or DRAVENIX_RANGE_* with `why`.
DRAVENIX_CXX_API int CheckRanges(const std::vector<std::string>& ranges, bool force, uint64_t* addresses,
                                 std::string* why);

struct RangeSearchOptions {
  std::vector<std::string> ranges;
  bool force = false;  // ranges larger than a /16
  uint32_t rate = 0;   // datagrams a second, 1 to 100,000; 0: DefaultRangeRate()
  int waitSeconds = 2;
  int retries = 0;
  std::string models;  // the search's model filter
  char separator = ' ';
  bool kindFilter = false;
  uint32_t kindMask = DRAVENIX_KIND_MASK_ALL;
  const std::atomic<bool>* stop = nullptr;  // set: the scan ends at its next turn
  // Progress for another thread; each may be null.
  std::atomic<uint64_t>* total = nullptr;
  std::atomic<uint64_t>* asked = nullptr;
  std::atomic<uint64_t>* answered = nullptr;
  // Each device when first seen (by MAC), on the scanning thread, before filters.
  std::function<void(const Device&)> onDevice;
};
struct RangeSearchResult {
  int result = 0;       // 0, or DRAVENIX_RANGE_* (nothing sent)
  std::string message;  // why, when result is not 0
  int32_t count = 0;    // devices that passed the filters
  std::vector<Device> devices;  // once per MAC, foundBy kRange
  uint64_t sent = 0, unsent = 0, answered = 0, repeated = 0, strays = 0, errors = 0, dropped = 0;
  bool stopped = false;
};
DRAVENIX_CXX_API RangeSearchResult RangeSearch(const RangeSearchOptions& options);

// GetDeviceAttribute: 0 with `*flags` (DRAVENIX_CAPABILITY_*), or DRAVENIX_ATTR_* /
// DRAVENIX_OPTION*_UNREADABLE. One try of 2 s.
DRAVENIX_CXX_API int ReadCapabilities(const std::string& address, uint32_t* flags);

// ---- Settings --------------------------------------------------------------

// The host-wide lock of sends: while held, no other process or thread on
// this host probes for a free address through the tool or sends settings
// (the library's send exports take it too; nested holds on one thread pass).
class DRAVENIX_CXX_API SendLock {
 public:
  SendLock();  // blocks until held
  ~SendLock();
  SendLock(const SendLock&) = delete;
  SendLock& operator=(const SendLock&) = delete;
  // Whether another holder has it now, to say that we wait.
  static bool Busy();

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};
// The address method the library sends with its settings.
DRAVENIX_CXX_API uint32_t RecommendedMethod();

struct SettingsByMac {
  std::string mac;   // xx:xx:xx:xx:xx:xx
  std::string ip;
  std::string mask;  // "" sends address and method only
  uint32_t method = 0;
  std::string localAddress;  // the one host address to send through; "" for every one
};
// One broadcast Set through every host address (or the one given) for the
// device with the MAC, then one pause of 1 s; answers are not examined. 0,
// DRAVENIX_DIAG_BAD_MAC, DRAVENIX_DIAG_NO_INTERFACE (also: the given
// address is not the host's) or DRAVENIX_TOOL_NOT_SENT (no Set left any host address).
DRAVENIX_CXX_API int SendSettings(const SettingsByMac& settings);

// The TCP/IP address dialog's texts.
struct DialogAddresses {
  std::string ip, mask, gateway;
};
// The dialog's checks: "" when the texts pass, with `texts` as the dialog
// reads them (at most 254 characters each), else its message in `language`
// (a language index; unknown ones read as 0).
DRAVENIX_CXX_API std::string CheckDialogAddresses(DialogAddresses* texts, int32_t language);
// What the dialog's OK does: the two Sets to the device with the MAC through
// every interface (or only `onlyThrough`, a host address), then its probe at
// the new address. Its message boxes go to `message(text, caption)`. The
// dialog's result (1: something answers there).
DRAVENIX_CXX_API int SendDialogAddresses(const std::string& mac, const DialogAddresses& texts,
                                         const std::function<void(const std::string&, const std::string&)>& message,
                                         const std::string& onlyThrough = "");

// GetExRecommendedIPSettings: a free address in the first usable adapter's subnet.
DRAVENIX_CXX_API int RecommendAddress(std::string* address, std::string* mask);
// A free address in the subnet of `localAddress`/`localMask`, never `localAddress` itself.
DRAVENIX_CXX_API int RecommendAddressIn(const std::string& localAddress, const std::string& localMask,
                                        std::string* address);

// ---- Diagnosis -------------------------------------------------------------

// What a verdict calls for.
struct VerdictNeeds {
  bool address = false;  // a new address (GetRecommendedIPSettings / SendRecommendedIPSettings)
  bool mask = false;     // the host's mask (SendRecommendedSMSettings)
};
DRAVENIX_CXX_API VerdictNeeds NeedsOf(int code);

// A device the diagnosis saw.
struct DiagnosedDevice {
  std::string mac;  // lowercase, ':'
  std::string ip, mask, gateway, nodeName, model;
  uint32_t method = 0;
  std::string localAddress, localMask;  // the host address that reaches it ("" when none)
  std::string localInterface;           // the host interface whose broadcast it answered
  uint32_t status = 0;                  // the answer's error status
};
struct Verdict {
  int result = DRAVENIX_DIAG_NOT_DONE;  // 0, or DRAVENIX_DIAG_*
  int32_t code = 0;                     // DRAVENIX_DIAGCODE_*
  int32_t type = 0;                     // DRAVENIX_DIAGTYPE_*
  std::string name;
  bool done = false;                    // a device record was collected
  bool atTarget = false;                // settled by the device's answer at the target, no full broadcast
  DiagnosedDevice device;
  std::string targetMac;                // the MAC identify was given (lowercase, ':')
  std::vector<DiagnosedDevice> seen;        // every device that answered the broadcast
  std::vector<DiagnosedDevice> identified;  // identify: the devices that carry the key or MAC
};

// Receives each diagnosis trace line; an empty function removes it.
DRAVENIX_CXX_API void SetDiagnosisTrace(std::function<void(const std::string&)> sink);

// One diagnosis context: a verdict, then the recommendation and fixes it calls for.
class DRAVENIX_CXX_API Diagnosis {
 public:
  Diagnosis();  // std::bad_alloc when no context can be made
  ~Diagnosis();
  Diagnosis(const Diagnosis&) = delete;
  Diagnosis& operator=(const Diagnosis&) = delete;

  // Both ask the target's address while the broadcast runs: a device of the
  // model (the MAC, the key) answering there from a host subnet is the device
  // diagnosed, and the broadcast's wait is cut short (Verdict::atTarget).
  Verdict Diagnose(const std::string& target, const std::string& model);
  // By MAC (byMac) or by the device's extra value.
  Verdict Identify(const std::string& target, const std::string& model, const std::string& macOrKey, bool byMac);
  // GetRecommendedIPSettings: 0 with `*address` ("" when none is needed), or DRAVENIX_DIAG_*.
  int RecommendAddress(std::string* address);
  // SendRecommendedIPSettings / SendRecommendedSMSettings.
  int SendAddress(const std::string& address);
  int SendMask(const std::string& mask);

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

}  // namespace dravenix::api
