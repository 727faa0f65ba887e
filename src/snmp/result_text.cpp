/*
 * Maps numeric results to fixed text. ErrorStatusName indexes a table of the six SNMPv1 error
 * statuses, and ExecuteResultText switches over the DRAVENIX_SNMP result codes.
 */
#include "snmp/result_text.h"

#include "dravenix.h"

namespace dravenix::snmp {

const char* ErrorStatusName(int status) {
  static const char* const kNames[] = {"noError", "tooBig", "noSuchName", "badValue", "readOnly",
                                       "genErr"};
  // For example, status 2 gives "noSuchName", while 6 or -1 falls outside the table and gives
  // "unknown".
  return status >= 0 && status <= 5 ? kNames[status] : "unknown";
}

const char* ExecuteResultText(int result) {
  switch (result) {
    case DRAVENIX_SNMP_OK: return "success";
    case DRAVENIX_SNMP_NO_ANSWER: return "no answer within 2 s (or no socket)";
    case DRAVENIX_SNMP_ENCODE_FAILED: return "the request could not be encoded";
    case DRAVENIX_SNMP_DECODE_FAILED: return "the answer could not be decoded";
    case DRAVENIX_SNMP_OCTETS_TOO_LONG: return "an answered octet string is longer than 255 bytes";
    case DRAVENIX_SNMP_TYPE_MISMATCH: return "the agent answered a value of another type than was set";
    case DRAVENIX_SNMP_TOO_BIG: return "agent error status 1 (tooBig)";
    case DRAVENIX_SNMP_NO_SUCH_NAME: return "agent error status 2 (noSuchName)";
    case DRAVENIX_SNMP_BAD_VALUE: return "agent error status 3 (badValue)";
    case DRAVENIX_SNMP_READ_ONLY: return "agent error status 4 (readOnly)";
    case DRAVENIX_SNMP_GEN_ERR: return "agent error status 5 (genErr), or an unreadable IPX target";
    // Any code without its own case, codec failure included unless it shares a listed value.
    default: return "unknown result";
  }
}

}  // namespace dravenix::snmp
