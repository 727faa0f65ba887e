// Every result code of the C ABI with its macro name and meaning, keyed by
// the family of exports that returns it, as result_codes.txt lists them (the
// families below are that list's): the same number means different
// things in different families (-1 is a null argument for a search, "not
// resolved" for GetIPByName and "no such device" as a diagnosis code).
#pragma once

#include <cstddef>

namespace dravenix::exports {

enum class ResultFamily {
  Snmp,           // an SNMP request's result (the unicast exchange)
  Winsock,        // WinsockStart, WinsockClose
  Search,         // GetNumOfDevice and its variants
  Attribute,      // GetDeviceAttribute
  HostName,       // GetIPByName
  Communities,    // SetCommunities
  Diagnosis,      // the results of the diagnosis exports
  DiagnosisCode,  // the verdict a diagnosis writes to its `code` output
  DiagnosisType,  // what the `name` text of a diagnosis holds
  ListDialog,     // the modal device-list dialogs
  Tool,           // what the dravenix tool reports beside the library's results
};

struct ResultCode {
  ResultFamily family;
  int code;
  const char* name;  // the header's macro
  const char* text;
};

// The meaning of `code` in `family`; "unknown result" when the family has no
// such code.
const char* ResultText(ResultFamily family, int code);
// The header's macro name for `code` in `family`, or nullptr.
const char* ResultName(ResultFamily family, int code);

// The whole table, grouped by family.
const ResultCode* ResultCodes(size_t* count);

}  // namespace dravenix::exports
