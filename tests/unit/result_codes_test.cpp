// The one table of result codes: unique per family, and the family decides
// what a shared number means.
#include "exports/result_codes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <utility>

#include "dravenix.h"

namespace dravenix::exports {
namespace {

// Walks the whole table once: each family and code pair must be new to the set, each name must
// begin with the 9 characters of "DRAVENIX_", each text must be non-empty, and looking the pair up
// again through ResultText must give that entry's text, so the table and the lookup agree.
TEST(ResultCodes, EachCodeHasOneEntryPerFamilyWithNameAndText) {
  size_t count = 0;
  const ResultCode* codes = ResultCodes(&count);
  // An empty table would let the loop below pass without checking anything, so at least one entry
  // is required.
  ASSERT_GT(count, 0u);
  std::set<std::pair<ResultFamily, int>> seen;
  for (size_t i = 0; i < count; ++i) {
    const ResultCode& r = codes[i];
    // The set's insert reports false as its second member when the pair is already present, so a
    // code repeated within one family fails here.
    EXPECT_TRUE(seen.insert({r.family, r.code}).second) << r.name << " twice in its family";
    EXPECT_EQ(std::strncmp(r.name, "DRAVENIX_", 9), 0) << r.name;
    EXPECT_GT(std::strlen(r.text), 0u) << r.name;
    EXPECT_STREQ(ResultText(r.family, r.code), r.text);
  }
}

TEST(ResultCodes, FamilyIsPartOfTheKey) {
  struct Case {
    ResultFamily family;
    int code;
    const char* name;
  };
  // The code -1 appears in five families with five different names, so a lookup keyed on the
  // number alone could not return all of them.
  const Case cases[] = {
      {ResultFamily::Search, -1, "DRAVENIX_NULL_ARGUMENT"},
      {ResultFamily::HostName, -1, "DRAVENIX_NAME_NOT_RESOLVED"},
      {ResultFamily::DiagnosisCode, -1, "DRAVENIX_DIAGCODE_NOT_FOUND"},
      {ResultFamily::Snmp, -1, "DRAVENIX_SNMP_NO_ANSWER"},
      {ResultFamily::Winsock, -1, "DRAVENIX_SOCKET_ERROR"},
      {ResultFamily::Search, -901, "DRAVENIX_TOO_MANY_LOCAL_ADDRESSES"},
      {ResultFamily::Attribute, -200, "DRAVENIX_ATTR_NO_ANSWER"},
      {ResultFamily::Attribute, -101, "DRAVENIX_OPTION0_UNREADABLE"},
      {ResultFamily::Diagnosis, -40, "DRAVENIX_DIAG_NO_UNICAST_ANSWER"},
      {ResultFamily::DiagnosisCode, 19, "DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7"},
      {ResultFamily::DiagnosisCode, -41, "DRAVENIX_DIAGCODE_UNICAST_UNREADABLE"},
      {ResultFamily::ListDialog, 1010, "DRAVENIX_DLG_MANUAL"},
      {ResultFamily::Tool, -60, "DRAVENIX_TOOL_ADDRESS_IN_USE"},
  };
  for (const Case& c : cases) EXPECT_STREQ(ResultName(c.family, c.code), c.name) << c.code;
  // The same number gives different texts in different families.
  EXPECT_STRNE(ResultText(ResultFamily::Search, -1), ResultText(ResultFamily::DiagnosisCode, -1));
}

TEST(ResultCodes, CodesOutsideAFamilyAreUnknown) {
  // -200 is an Attribute code in the cases above, so asking for it under Search gives a null name.
  EXPECT_EQ(ResultName(ResultFamily::Search, -200), nullptr);  // an attribute code only
  EXPECT_EQ(ResultName(ResultFamily::DiagnosisCode, 25), nullptr);
  // Where a name lookup gives null, ResultText gives the fixed text "unknown result" instead.
  EXPECT_STREQ(ResultText(ResultFamily::Diagnosis, 7), "unknown result");
}

}  // namespace
}  // namespace dravenix::exports
