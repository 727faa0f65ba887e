#include "exports/result_codes.h"

#include <iterator>

#include "dravenix.h"

namespace dravenix::exports {
namespace {

// Rows and checks written from result_codes.txt, the list the header's names
// come from: a name, its value and its meaning cannot drift apart.
#include "result_code_table.inc"

const ResultCode kResultCodes[] = {DRAVENIX_RESULT_ROWS};

#undef DRAVENIX_RESULT_ROWS

const ResultCode* Find(ResultFamily family, int code) {
  for (const ResultCode& r : kResultCodes) {
    if (r.family == family && r.code == code) return &r;
  }
  return nullptr;
}

}  // namespace

const char* ResultText(ResultFamily family, int code) {
  const ResultCode* r = Find(family, code);
  return r != nullptr ? r->text : "unknown result";
}

const char* ResultName(ResultFamily family, int code) {
  const ResultCode* r = Find(family, code);
  return r != nullptr ? r->name : nullptr;
}

const ResultCode* ResultCodes(size_t* count) {
  *count = std::size(kResultCodes);
  return kResultCodes;
}

}  // namespace dravenix::exports
