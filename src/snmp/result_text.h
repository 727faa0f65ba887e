#pragma once

namespace dravenix::snmp {

// What a result of SnmpRequest::Execute means, in words.
const char* ExecuteResultText(int result);
// The SNMPv1 name of an error status ("noSuchName"), or "unknown".
const char* ErrorStatusName(int status);

}  // namespace dravenix::snmp
