// The four headless search exports, behind one operation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dravenix::discovery {

// Splits a model list: entries before each separator while the list holds
// no more than `limit` entries, then the rest of the text as one entry.
// Empty text or limit below 1: no entries (no filter).
std::vector<std::string> SplitModelList(const char* text, char separator, int32_t limit);

struct HeadlessSearchArgs {
  const char* modelList = "";
  char separator = ' ';
  int32_t modelLimit = 0;
  int32_t waitSeconds = 2;
  bool kindFilterOn = false;
  uint32_t kindMask = 0xFFFFFFFFu;
  // Outputs; nodeType and mac may be null.
  int32_t* count = nullptr;
  int32_t* nodeType = nullptr;
  char* name = nullptr;
  char* address = nullptr;
  char* mac = nullptr;
  uint32_t* capabilities = nullptr;
  bool pauseAfter = true;  // the exports pause one second before they return
  std::vector<bool>* passed = nullptr;  // per DeviceList record: passed the filters
};

// Claims the search, fills the filters, runs the headless search and
// releases it. 0 without searching when another search holds the claim.
int HeadlessSearch(const HeadlessSearchArgs& args);

}  // namespace dravenix::discovery
