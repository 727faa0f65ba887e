#include "exports/result_codes.h"

#include <iterator>

#include "dravenix.h"

namespace dravenix::exports {
namespace {

// The name comes from the macro itself, so a name and its value cannot drift apart.
#define DRAVENIX_RESULT(family, macro, text) {ResultFamily::family, macro, #macro, text}

const ResultCode kResultCodes[] = {
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_OK, "success"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_NO_ANSWER, "no answer within 2 s (or no socket)"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_ENCODE_FAILED, "the request could not be encoded"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_DECODE_FAILED, "the answer could not be decoded"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_OCTETS_TOO_LONG, "an answered octet string is longer than 255 bytes"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_TYPE_MISMATCH, "the agent answered a value of another type than was set"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_TOO_BIG, "agent error status 1 (tooBig)"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_NO_SUCH_NAME, "agent error status 2 (noSuchName)"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_BAD_VALUE, "agent error status 3 (badValue)"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_READ_ONLY, "agent error status 4 (readOnly)"),
    DRAVENIX_RESULT(Snmp, DRAVENIX_SNMP_GEN_ERR, "agent error status 5 (genErr), or an unreadable IPX target"),

    DRAVENIX_RESULT(Winsock, DRAVENIX_OK, "sockets stopped once"),
    DRAVENIX_RESULT(Winsock, DRAVENIX_WINSOCK_STARTED, "sockets started once more"),
    DRAVENIX_RESULT(Winsock, DRAVENIX_SOCKET_ERROR, "sockets were not started"),

    DRAVENIX_RESULT(Search, DRAVENIX_OK, "the search ran (or another search was running)"),
    DRAVENIX_RESULT(Search, DRAVENIX_NULL_ARGUMENT, "a required pointer is null"),
    DRAVENIX_RESULT(Search, DRAVENIX_OPTION0_UNREADABLE,
                    "the single device's answer for capability option 0 could not be read"),
    DRAVENIX_RESULT(Search, DRAVENIX_OPTION2_UNREADABLE,
                    "the single device's answer for capability option 2 could not be read"),
    DRAVENIX_RESULT(Search, DRAVENIX_TOO_MANY_LOCAL_ADDRESSES, "the host has more than 16 local IPv4 addresses"),
    DRAVENIX_RESULT(Search, DRAVENIX_INTERNAL_FAILURE, "the library failed inside"),

    DRAVENIX_RESULT(Attribute, DRAVENIX_OK, "the device answered"),
    DRAVENIX_RESULT(Attribute, DRAVENIX_NULL_ARGUMENT, "a required pointer is null"),
    DRAVENIX_RESULT(Attribute, DRAVENIX_ATTR_UNREADABLE, "the device's first answer could not be read"),
    DRAVENIX_RESULT(Attribute, DRAVENIX_OPTION0_UNREADABLE, "the answer for capability option 0 could not be read"),
    DRAVENIX_RESULT(Attribute, DRAVENIX_OPTION2_UNREADABLE, "the answer for capability option 2 could not be read"),
    DRAVENIX_RESULT(Attribute, DRAVENIX_ATTR_NO_ANSWER, "the device did not answer"),
    DRAVENIX_RESULT(Attribute, DRAVENIX_INTERNAL_FAILURE, "the library failed inside"),

    DRAVENIX_RESULT(HostName, DRAVENIX_OK, "the name resolved"),
    DRAVENIX_RESULT(HostName, DRAVENIX_NAME_NOT_RESOLVED, "the name has no IPv4 address"),
    DRAVENIX_RESULT(HostName, DRAVENIX_INTERNAL_FAILURE, "the library failed inside"),

    DRAVENIX_RESULT(Diagnosis, DRAVENIX_OK, "done"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_NULL_ARGUMENT, "a required pointer is null"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NOT_DONE, "no completed diagnosis in the context"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NOT_CALLED_FOR, "the diagnosis does not call for this change"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_SUBNET_TOO_SMALL, "the subnet is too small (mask /26 or longer)"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NO_FREE_ADDRESS, "no free address found"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_BAD_MODE, "the identify mode is not 0 or 1"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NAME_OTHER_ADDRESS, "the name resolves to another address"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NAME_NOT_ONE_ADDRESS,
                    "the name resolves to no address or to several"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NO_ADAPTER_INFO, "the host's adapters could not be read"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_RESOLVER_FAILED, "name resolution failed"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_BAD_ADDRESS, "an address or mask text is not valid"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_BAD_MASK, "the mask text is not valid"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_BAD_METHOD, "the address method is not 0, 3, 5, 6 or 7"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_BAD_MAC, "the hardware-address text is not valid"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NAME_IS_ADDRESS, "an address was given where a name was expected"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NO_INTERFACE, "no host interface address, or more than 16"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NO_UNICAST_ANSWER, "the device did not answer at the address"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_UNICAST_UNREADABLE, "the device's answer could not be read"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_DIAG_NO_ICMP, "ICMP echo is not available"),
    DRAVENIX_RESULT(Diagnosis, DRAVENIX_INTERNAL_FAILURE, "the library failed inside"),

    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNICAST_UNREADABLE, "the device's unicast answer could not be read"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_KEY_WRONG_MODEL, "the device with the key is not of the model"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_KEY_AMBIGUOUS, "two or more devices carry the key"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS, "two or more devices of the model answered"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NOT_FOUND, "no device of the model (or with the key) answered"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_REACHABLE, "the device is reachable at the target"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_IN_USE_METHOD7,
                    "the device's address is used twice (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_IN_USE_OTHER_METHOD,
                    "the device's address is used twice (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_OTHER_MAC,
                    "at the resolved address, but another hardware address answered"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_METHOD7,
                    "at the resolved address, outside the host's subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_OTHER_METHOD,
                    "at the resolved address, outside the host's subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_MOVED, "node name matches, another address, same subnet"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_METHOD7,
                    "node name matches, another address, outside the subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_OTHER_METHOD,
                    "node name matches, another address, outside the subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_DIFFERS, "node name differs, same subnet"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_METHOD7,
                    "node name differs, outside the subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD,
                    "node name differs, outside the subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES,
                    "name unresolved; node name matches, same subnet"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_METHOD7,
                    "name unresolved; node name matches, outside the subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_OTHER_METHOD,
                    "name unresolved; node name matches, outside the subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS,
                    "name unresolved; node name differs, same subnet"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_METHOD7,
                    "name unresolved; node name differs, outside the subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD,
                    "name unresolved; node name differs, outside the subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_OTHER_MAC,
                    "at the target address, but another hardware address answered"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7,
                    "at the target address, outside the host's subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_OTHER_METHOD,
                    "at the target address, outside the host's subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_MOVED_METHOD7,
                    "answers from another address, same subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_MOVED_OTHER_METHOD,
                    "answers from another address, same subnet (other method)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_METHOD7,
                    "answers from another address, outside the subnet (method 7)"),
    DRAVENIX_RESULT(DiagnosisCode, DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_OTHER_METHOD,
                    "answers from another address, outside the subnet (other method)"),

    DRAVENIX_RESULT(DiagnosisType, DRAVENIX_DIAGTYPE_NONE, "no text"),
    DRAVENIX_RESULT(DiagnosisType, DRAVENIX_DIAGTYPE_DEVICE_ADDRESS, "the device's address"),
    DRAVENIX_RESULT(DiagnosisType, DRAVENIX_DIAGTYPE_NODE_NAME, "the device's node name"),
    DRAVENIX_RESULT(DiagnosisType, DRAVENIX_DIAGTYPE_DEVICE_MASK, "the device's subnet mask"),
    DRAVENIX_RESULT(DiagnosisType, DRAVENIX_DIAGTYPE_HOST_MASK, "the mask of the host address that reached it"),

    DRAVENIX_RESULT(ListDialog, DRAVENIX_DLG_NOT_CREATED, "the dialog could not be created"),
    DRAVENIX_RESULT(ListDialog, DRAVENIX_DLG_INVALID_PARENT, "the dialog could not be created (invalid parent)"),
    DRAVENIX_RESULT(ListDialog, DRAVENIX_DLG_OK, "a device was chosen"),
    DRAVENIX_RESULT(ListDialog, DRAVENIX_DLG_CANCEL, "cancelled"),
    DRAVENIX_RESULT(ListDialog, DRAVENIX_DLG_MANUAL, "the user will enter an address by hand"),
};

#undef DRAVENIX_RESULT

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
