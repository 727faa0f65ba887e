// libdravenix.so as a host sees it: exactly the intended dynamic symbols,
// export lists that agree with the header, and entry points that refuse bad
// arguments before any network work. No test here may let a search run.
#include <cxxabi.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "dravenix.h"
#include "dravenix_config.h"

// Declared with C linkage. HeaderLayout passes 16 slots and expects the return value to equal the
// nine values it takes in C++, with the same values in the same order.
extern "C" size_t DravenixHeaderLayoutC(size_t* offsets, size_t capacity);

namespace {

using Names = std::set<std::string>;

// The 19 exports of libdravenix.so's first version node: every one but the window exports.
const Names kSharedLibraryExports = {
    "WinsockStart",           "WinsockClose",          "GetNumOfDevice",             "GetNumOfDeviceEx",
    "GetNumOfDeviceMac",      "GetNumOfDeviceSpecifiedIF", "GetDeviceAttribute",     "GetIPByName",
    "InitDiagnosis",          "QuitDiagnosis",         "CheckNameResolution",        "DoDiagnosis",
    "DoDiagnosisIdentify",    "GetRecommendedIPSettings", "GetExRecommendedIPSettings", "SendRecommendedIPSettings",
    "SendRecommendedSMSettings", "SendExRecommendedIPSettings", "RestoreSettings",
};
// dravenix_search_stats.h, beside the C ABI in a version node of its own.
const Names kSearchStatsExports = {"GetLastSearchStats"};
// The range search (dravenix_range.h), in a version node of its own and in the DLL.
const Names kRangeExports = {"SearchRanges"};
// The communities (dravenix_config.h), likewise.
const Names kConfigExports = {"SetCommunities"};
// Windows only: the dialogs.
const Names kWindowExports = {
    "PrinterSearch",    "CreateModalDlg",    "CreateModalDlg2",    "CreateModalDlgEx",
    "CreateModalDlgEx2", "CreateModelessDlg", "CreateModelessDlg2", "EndListDlg",
};

// Set insertion collapses duplicates, so a name in two lists counts once in the result.
Names Union(std::initializer_list<const Names*> sets) {
  Names all;
  for (const Names* s : sets) all.insert(s->begin(), s->end());
  return all;
}

// A missing file fails the current test through EXPECT_TRUE, but the function still returns the
// empty text, and the caller goes on with it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Paths are rooted at DRAVENIX_SOURCE_DIR, so the source files are found whatever directory the
// test binary runs in.
std::string SourcePath(const char* relative) { return std::string(DRAVENIX_SOURCE_DIR) + "/" + relative; }

// Every match of the first group of `pattern` in `text`.
Names Matches(const std::string& text, const std::string& pattern) {
  Names found;
  const std::regex re(pattern);
  // Each step finds the next non-overlapping match. The pattern must have a capture group 1, and a
  // name matched twice is kept once.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

TEST(SharedLibrarySymbols, DynamicTableHoldsExactlyTheExports) {
  // --defined-only drops the undefined symbols the library imports, so only what it defines and
  // exports is listed.
  const std::string command = std::string(DRAVENIX_NM) + " -D --defined-only " + DRAVENIX_SHARED_LIBRARY;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  Names functions;
  Names others;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char address[64];
    char type[8];
    char name[512];
    // nm prints address, type and name. A line that does not give all three fields is skipped.
    if (std::sscanf(line, "%63s %7s %511s", address, type, name) != 3) continue;
    // Each export carries its version node, which has a symbol of its own.
    std::string symbol = name;
    // Each version node is also a defined symbol of its own, without any "@@" suffix. It is not an
    // export, so it is skipped.
    if (symbol == "DRAVENIX_0" || symbol == "DRAVENIX_0.3" || symbol == "DRAVENIX_PRIVATE") continue;
    // For example, "SearchRanges@@DRAVENIX_0.3" is cut to "SearchRanges". It must then be one of
    // the three 0.3 additions, or the node holds something it should not.
    const std::string additionsNode = "@@DRAVENIX_0.3";
    if (symbol.size() > additionsNode.size() &&
        symbol.compare(symbol.size() - additionsNode.size(), additionsNode.size(), additionsNode) == 0) {
      symbol.erase(symbol.size() - additionsNode.size());
      EXPECT_EQ(Union({&kSearchStatsExports, &kRangeExports, &kConfigExports}).count(symbol), 1u)
          << symbol << " in the 0.3 node";
    }
    // "@@DRAVENIX_0" is 12 characters, so the suffix is erased only when it ends the name exactly.
    // "@@DRAVENIX_PRIVATE" never matches it.
    const size_t version = symbol.find("@@DRAVENIX_0");
    if (version != std::string::npos && version + 12 == symbol.size()) symbol.erase(version);
    // The C++ face's node holds the face and nothing else.
    const std::string privateNode = "@@DRAVENIX_PRIVATE";
    // Names from the private node are demangled. Only those under dravenix::api:: are skipped; any
    // other private symbol keeps going with its node cut off and then fails the set comparison.
    if (symbol.size() > privateNode.size() &&
        symbol.compare(symbol.size() - privateNode.size(), privateNode.size(), privateNode) == 0) {
      symbol.erase(symbol.size() - privateNode.size());
      int status = 0;
      // If demangling fails, status is non-zero. The && then stops before strncmp touches the null
      // result, and std::free accepts null.
      char* demangled = abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status);
      const bool face = status == 0 && std::strncmp(demangled, "dravenix::api::", 15) == 0;
      std::free(demangled);
      if (face) continue;
    }
    (std::strcmp(type, "T") == 0 ? functions : others).insert(symbol);
  }
  // pclose returns nm's exit status. A non-zero status means the parsed sets may be incomplete, so
  // the test stops.
  ASSERT_EQ(pclose(pipe), 0) << command;
  EXPECT_EQ(functions, Union({&kSharedLibraryExports, &kSearchStatsExports, &kRangeExports, &kConfigExports}));
  // gtest builds the streamed message only when the check fails, so *others.begin() is read only
  // when others is non-empty.
  EXPECT_TRUE(others.empty()) << "unexpected symbol " << *others.begin();
}

TEST(SharedLibrarySymbols, ExportListsAgreeWithTheHeader) {
  // Every function the header declares, Windows section included; the two
  // panel exports are the only stdcall ones.
  const std::string header = ReadFile(SourcePath("include/dravenix.h"));
  // This matches a name written after either DRAVENIX_CALL or DRAVENIX_STDCALL and followed by an
  // opening parenthesis.
  const Names declared = Matches(header, R"(DRAVENIX_(?:STD)?CALL\s+(\w+)\s*\()");
  EXPECT_EQ(declared, Union({&kSharedLibraryExports, &kWindowExports}));
  EXPECT_EQ(Matches(header, R"(DRAVENIX_STDCALL\s+(\w+)\s*\()"), Names({"CreateModelessDlg", "CreateModelessDlg2"}));

  const std::string map = ReadFile(SourcePath("src/exports/dravenix.map"));
  // The global part of the first version node is the text from the first "global:" to the first
  // "local:". Each export in it is written as "Name;".
  const std::string globals = map.substr(map.find("global:"), map.find("local:") - map.find("global:"));
  EXPECT_EQ(Matches(globals, R"((\w+);)"), kSharedLibraryExports);
  // The 0.3 node runs from its opening line to its first closing brace, and its names are compared
  // by the same "Name;" pattern.
  const std::string additionsNode = map.substr(map.find("DRAVENIX_0.3 {"));
  EXPECT_EQ(Matches(additionsNode.substr(0, additionsNode.find('}')), R"((\w+);)"),
            Union({&kSearchStatsExports, &kRangeExports, &kConfigExports}));
  const Names rangeDeclared =
      Matches(ReadFile(SourcePath("include/dravenix_range.h")), R"(DRAVENIX_CALL\s+(\w+)\s*\()");
  EXPECT_EQ(rangeDeclared, kRangeExports);
  const Names configDeclared =
      Matches(ReadFile(SourcePath("include/dravenix_config.h")), R"(DRAVENIX_CALL\s+(\w+)\s*\()");
  EXPECT_EQ(configDeclared, kConfigExports);

  // The DLL exports all of them: the cdecl ones under their plain names, the
  // two stdcall panel exports under their decorated names (symbol == name).
  const std::string def = ReadFile(SourcePath("src/exports/Dravenix.def"));
  // Only the text from the EXPORTS line on is searched, so names above that line are not counted.
  const std::string exports = def.substr(def.find("\nEXPORTS\n"));
  // A name counts only when it stands alone on a line indented by two spaces. Alias lines with
  // "==" do not match, so the two stdcall exports are added by hand.
  Names defNames = Matches(exports, R"(\n  (\w+)(?=\n))");
  defNames.insert({"CreateModelessDlg", "CreateModelessDlg2"});
  const Names statsDeclared =
      Matches(ReadFile(SourcePath("include/dravenix_search_stats.h")), R"(DRAVENIX_CALL\s+(\w+)\s*\()");
  EXPECT_EQ(statsDeclared, kSearchStatsExports);
  // The .def file must list every header function, Windows section included, plus the stats, range
  // and communities exports.
  EXPECT_EQ(defNames, Union({&declared, &statsDeclared, &kRangeExports, &kConfigExports}));
  // The alias lines must be exactly these two. Their @-suffixes are the stdcall decoration.
  EXPECT_EQ(Matches(exports, R"(\n  (\S+ == \S+)(?=\n))"),
            Names({"CreateModelessDlg@12 == _CreateModelessDlg@12",
                   "CreateModelessDlg2@16 == _CreateModelessDlg2@16"}));
}

TEST(HeaderLayout, CAndCxxAgree) {
  // Nine values are taken: six field offsets, then the sizes of the three structs.
  const size_t cxx[] = {offsetof(DiagDeviceInfo, mac),      offsetof(DiagDeviceInfo, ip),
                        offsetof(DiagDeviceInfo, mask),     offsetof(DiagDeviceInfo, gateway),
                        offsetof(DiagDeviceInfo, nodeName), offsetof(DiagDeviceInfo, method),
                        sizeof(DiagDeviceInfo),             sizeof(VarbindRecord),
                        sizeof(ResponderItem)};
  size_t c[16] = {};
  // A return other than nine means the C side and this list no longer describe the same values, so
  // the comparison stops.
  ASSERT_EQ(DravenixHeaderLayoutC(c, 16), std::size(cxx));
  for (size_t i = 0; i < std::size(cxx); ++i) EXPECT_EQ(c[i], cxx[i]) << "value " << i;
  // Only the first seven values have fixed expectations: the six offsets and
  // sizeof(DiagDeviceInfo). The last two sizes are only checked for C and C++ agreement.
  const size_t expected[] = {0, 8, 24, 40, 56, 120, 124};
  for (size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(cxx[i], expected[i]) << "value " << i;
}

// The library as a host loads it: its own copy of every process-wide state.
class LoadedLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at the first call. RTLD_LOCAL keeps the library's symbols out of the global lookup scope.
    handle_ = dlopen(DRAVENIX_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    // TearDown still runs after a failed ASSERT in SetUp, when handle_ is still null.
    if (handle_ != nullptr) dlclose(handle_);
  }
  template <typename F>
  F* Get(const char* name) {
    // A missing symbol records a failure and returns null. Callers therefore ASSERT on every
    // pointer before they call through it.
    void* symbol = dlsym(handle_, name);
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F*>(symbol);
  }
  void* handle_ = nullptr;
};

TEST_F(LoadedLibrary, WinsockStartsAndClosesAreCounted) {
  auto* start = Get<int32_t()>("WinsockStart");
  auto* close = Get<int32_t()>("WinsockClose");
  ASSERT_TRUE(start && close);
  // Trace: close at count 0 is refused. Two starts each return 1, two closes return 0, and a third
  // close finds nothing left and is refused.
  EXPECT_EQ(close(), DRAVENIX_SOCKET_ERROR);  // nothing started since load
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(start(), 1);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(close(), 0);
  EXPECT_EQ(close(), DRAVENIX_SOCKET_ERROR);
}

// A refused call returns before it searches, resolves or pauses, and writes
// none of the outputs it was given.
TEST_F(LoadedLibrary, NullRequiredPointersAreRefusedAtOnce) {
  auto* getNum = Get<decltype(GetNumOfDevice)>("GetNumOfDevice");
  auto* getNumEx = Get<decltype(GetNumOfDeviceEx)>("GetNumOfDeviceEx");
  auto* getNumMac = Get<decltype(GetNumOfDeviceMac)>("GetNumOfDeviceMac");
  auto* getNumIf = Get<decltype(GetNumOfDeviceSpecifiedIF)>("GetNumOfDeviceSpecifiedIF");
  auto* attribute = Get<decltype(GetDeviceAttribute)>("GetDeviceAttribute");
  auto* ipByName = Get<decltype(GetIPByName)>("GetIPByName");
  ASSERT_TRUE(getNum && getNumEx && getNumMac && getNumIf && attribute && ipByName);

  // The 0x5a filler lets any write to an output show up as a changed value.
  const int32_t kUntouched = 0x5a5a5a5a;
  int32_t count = kUntouched;
  int32_t nodeType = kUntouched;
  uint32_t caps = 0x5a5a5a5au;
  char name[34] = "untouched";
  char address[18] = "untouched";
  char mac[18] = "untouched";
  char host[32] = "printer";

  struct Case {
    const char* what;
    std::function<int32_t()> call;
  };
  // Each case leaves one required pointer null, with the other arguments valid enough for the call
  // to proceed. The GetNumOfDeviceEx count case gives a non-empty list, so an empty list is not
  // what gets it refused.
  const Case cases[] = {
      {"GetNumOfDevice count", [&] { return getNum("", 0, nullptr, name, address, &caps); }},
      {"GetNumOfDevice name", [&] { return getNum("", 0, &count, nullptr, address, &caps); }},
      {"GetNumOfDevice address", [&] { return getNum("", 0, &count, name, nullptr, &caps); }},
      {"GetNumOfDevice capabilities", [&] { return getNum("", 0, &count, name, address, nullptr); }},
      {"GetNumOfDeviceEx count", [&] { return getNumEx("A,B", ',', 2, nullptr, name, address, &caps, 1); }},
      {"GetNumOfDeviceEx capabilities", [&] { return getNumEx("", ' ', 0, &count, name, address, nullptr, 1); }},
      {"GetNumOfDeviceMac name", [&] { return getNumMac("", 0, &count, &nodeType, nullptr, address, mac, &caps); }},
      {"GetNumOfDeviceMac count", [&] { return getNumMac("", 0, nullptr, nullptr, name, address, nullptr, &caps); }},
      {"GetNumOfDeviceSpecifiedIF address",
       [&] { return getNumIf("", ' ', 0, 3, 1, &count, &nodeType, name, nullptr, mac, &caps); }},
      {"GetNumOfDeviceSpecifiedIF capabilities",
       [&] { return getNumIf("", ' ', 0, 3, 1, &count, &nodeType, name, address, mac, nullptr); }},
      {"GetDeviceAttribute host", [&] { return attribute(nullptr, &caps); }},
      {"GetDeviceAttribute flags", [&] { return attribute(host, nullptr); }},
      {"GetIPByName name", [&] { return ipByName(nullptr, 16); }},
  };
  for (const Case& c : cases) {
    // Every refusal is timed separately. A call that searched or paused before refusing would take
    // at least a second and fail the 500 ms bound.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(c.call(), DRAVENIX_NULL_ARGUMENT) << c.what;
    // A search takes 2 s and every search call pauses 1 s after it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << c.what;
  }
  // These checks run after all cases, so each output must have survived every refused call, not
  // just its own.
  EXPECT_EQ(count, kUntouched);
  EXPECT_EQ(nodeType, kUntouched);
  EXPECT_EQ(caps, 0x5a5a5a5au);
  EXPECT_STREQ(name, "untouched");
  EXPECT_STREQ(address, "untouched");
  EXPECT_STREQ(mac, "untouched");
  EXPECT_STREQ(host, "printer");
}

// The communities are write-only through the C ABI: what can be checked here
// is which values are refused, and that a refusal changes neither.
TEST_F(LoadedLibrary, SetCommunitiesRefusesWhatNoAgentTakes) {
  auto* set = Get<decltype(SetCommunities)>("SetCommunities");
  ASSERT_NE(set, nullptr);
  // The boundary pair: exactly the maximum length is accepted, and one character more is refused.
  const std::string longest(DRAVENIX_COMMUNITY_MAX_LENGTH, 'c');
  const std::string tooLong(DRAVENIX_COMMUNITY_MAX_LENGTH + 1, 'c');
  struct Case {
    const char* read;
    const char* write;
    int32_t result;
  };
  // Null leaves that community as it was. The cases show that empty, too long, tab, newline, DEL
  // and non-ASCII bytes are refused, while spaces and punctuation are accepted. One bad value
  // refuses the whole call even when the other is fine.
  const Case cases[] = {
      {nullptr, nullptr, DRAVENIX_OK},  // keeps both
      {"site-read", nullptr, DRAVENIX_OK},
      {nullptr, "with space ~!", DRAVENIX_OK},
      {longest.c_str(), longest.c_str(), DRAVENIX_OK},
      {"", nullptr, DRAVENIX_COMMUNITY_INVALID},
      {nullptr, tooLong.c_str(), DRAVENIX_COMMUNITY_INVALID},
      {"tab\there", nullptr, DRAVENIX_COMMUNITY_INVALID},
      {"ok", "line\nbreak", DRAVENIX_COMMUNITY_INVALID},
      {"del\x7f", "ok", DRAVENIX_COMMUNITY_INVALID},
      {"caf\xc3\xa9", nullptr, DRAVENIX_COMMUNITY_INVALID},
  };
  for (const Case& c : cases) {
    // The message gives lengths rather than the text, so failure output never prints control or
    // non-ASCII bytes.
    EXPECT_EQ(set(c.read, c.write), c.result)
        << (c.read ? std::to_string(std::strlen(c.read)) : "null") << " / "
        << (c.write ? std::to_string(std::strlen(c.write)) : "null");
  }
}

// The diagnosis and settings exports refuse a null required pointer at the
// boundary too: nothing is written, the context is not reset.
TEST_F(LoadedLibrary, DiagnosisNullPointersAreRefusedAtOnce) {
  auto* init = Get<decltype(InitDiagnosis)>("InitDiagnosis");
  auto* quit = Get<decltype(QuitDiagnosis)>("QuitDiagnosis");
  auto* checkName = Get<decltype(CheckNameResolution)>("CheckNameResolution");
  auto* diagnose = Get<decltype(DoDiagnosis)>("DoDiagnosis");
  auto* identify = Get<decltype(DoDiagnosisIdentify)>("DoDiagnosisIdentify");
  auto* recommend = Get<decltype(GetRecommendedIPSettings)>("GetRecommendedIPSettings");
  auto* recommendEx = Get<decltype(GetExRecommendedIPSettings)>("GetExRecommendedIPSettings");
  auto* sendIp = Get<decltype(SendRecommendedIPSettings)>("SendRecommendedIPSettings");
  auto* sendMask = Get<decltype(SendRecommendedSMSettings)>("SendRecommendedSMSettings");
  auto* sendEx = Get<decltype(SendExRecommendedIPSettings)>("SendExRecommendedIPSettings");
  auto* restore = Get<decltype(RestoreSettings)>("RestoreSettings");
  ASSERT_TRUE(init && quit && checkName && diagnose && identify && recommend && recommendEx && sendIp && sendMask &&
              sendEx && restore);

  DiagHandle context = nullptr;
  // A real context is needed so that the cases passing a valid context are refused only for their
  // one null argument.
  ASSERT_EQ(init(&context), 1);
  int32_t code = 0x5a5a5a5a, type = 0x5a5a5a5a;
  char name[64] = "untouched", address[16] = "untouched", mask[16] = "untouched";
  DiagDeviceInfo info{};
  // Every byte is filled, padding included, so the later memcmp catches a write anywhere in the
  // struct.
  std::memset(&info, 0x5a, sizeof info);
  const DiagDeviceInfo before = info;

  struct Case {
    const char* what;
    std::function<int32_t()> call;
    int32_t refused;
  };
  // The refusal code depends on the call: InitDiagnosis and QuitDiagnosis return 0 for a null
  // handle, and every other entry point returns DRAVENIX_NULL_ARGUMENT.
  const Case cases[] = {
      {"InitDiagnosis handle", [&] { return init(nullptr); }, 0},
      {"QuitDiagnosis handle", [&] { return quit(nullptr); }, 0},
      {"CheckNameResolution name", [&] { return checkName(nullptr, "10.0.0.1"); }, DRAVENIX_NULL_ARGUMENT},
      {"DoDiagnosis target", [&] { return diagnose(nullptr, "M", &code, name, &type, &info, context); },
       DRAVENIX_NULL_ARGUMENT},
      {"DoDiagnosis info", [&] { return diagnose("10.0.0.1", "M", &code, name, &type, nullptr, context); },
       DRAVENIX_NULL_ARGUMENT},
      {"DoDiagnosis context", [&] { return diagnose("10.0.0.1", "M", &code, name, &type, &info, nullptr); },
       DRAVENIX_NULL_ARGUMENT},
      {"DoDiagnosisIdentify key",
       [&] { return identify("10.0.0.1", "M", nullptr, 0, &code, name, &type, &info, context); },
       DRAVENIX_NULL_ARGUMENT},
      {"DoDiagnosisIdentify code",
       [&] { return identify("10.0.0.1", "M", "02:00:00:00:00:01", 0, nullptr, name, &type, &info, context); },
       DRAVENIX_NULL_ARGUMENT},
      {"GetRecommendedIPSettings context", [&] { return recommend(address, nullptr); }, DRAVENIX_NULL_ARGUMENT},
      {"GetExRecommendedIPSettings mask", [&] { return recommendEx(address, nullptr); }, DRAVENIX_NULL_ARGUMENT},
      {"SendRecommendedIPSettings ip", [&] { return sendIp(nullptr, context); }, DRAVENIX_NULL_ARGUMENT},
      {"SendRecommendedSMSettings context", [&] { return sendMask("255.0.0.0", nullptr); }, DRAVENIX_NULL_ARGUMENT},
      {"SendExRecommendedIPSettings mac", [&] { return sendEx("10.0.0.1", nullptr, nullptr); }, DRAVENIX_NULL_ARGUMENT},
      {"RestoreSettings info", [&] { return restore(nullptr); }, DRAVENIX_NULL_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), c.refused) << c.what;
  EXPECT_EQ(code, 0x5a5a5a5a);
  EXPECT_EQ(type, 0x5a5a5a5a);
  EXPECT_STREQ(name, "untouched");
  EXPECT_STREQ(address, "untouched");
  EXPECT_STREQ(mask, "untouched");
  EXPECT_EQ(std::memcmp(&info, &before, sizeof info), 0);
  // After all the refused calls, the same context is still accepted by QuitDiagnosis, which
  // returns 1.
  EXPECT_EQ(quit(context), 1);
}

}  // namespace
