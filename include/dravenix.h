/*
 * Dravenix: finds network printers and print servers on the host's local
 * networks, lets a user pick one, gives unconfigured devices an address and
 * diagnoses why a device cannot be reached.
 *
 * The main public header, valid C and C++. Most exports return a signed
 * 32-bit result; 0 is success and each family of exports has its own small
 * set of negative codes, named below (PrinterSearch returns nothing, the
 * panel exports a window handle; docs/reference/ has a page per export). Texts are NUL-terminated bytes in the
 * process's code page; addresses are dotted IPv4 texts of at most 15
 * characters, hardware addresses "%02x:%02x:%02x:%02x:%02x:%02x" texts.
 *
 * No export throws or keeps a pointer it was given. A pointer marked
 * "required" that is null gives DRAVENIX_NULL_ARGUMENT (or the failure value
 * the export names) before any other work, so a null output is never written.
 */
#ifndef DRAVENIX_H
#define DRAVENIX_H

#include <stdint.h>

/* DRAVENIX_CALL: the calling convention of every export but two (cdecl on
 * 32-bit Windows, the platform's own elsewhere). DRAVENIX_STDCALL: that of
 * CreateModelessDlg and CreateModelessDlg2 (stdcall on 32-bit Windows: the
 * DLL exports them under their decorated names "_CreateModelessDlg@12" and
 * "_CreateModelessDlg2@16"; the platform's own elsewhere). 64-bit Windows
 * compilers ignore both keywords: one convention, plain export names.
 * DRAVENIX_API: how a declaration is seen. Building the library on Windows it
 * is empty, because Dravenix.def names the exports (a dllexport attribute
 * would export the symbols under their own names next to those of the .def);
 * hosts on Windows import. On other systems the exports keep default
 * visibility while the rest of the library is hidden. */
#if defined(_WIN32)
#define DRAVENIX_CALL __cdecl
#define DRAVENIX_STDCALL __stdcall
#if defined(DRAVENIX_BUILDING_LIBRARY)
#define DRAVENIX_API
#else
#define DRAVENIX_API __declspec(dllimport)
#endif
#else
#define DRAVENIX_CALL
#define DRAVENIX_STDCALL
#if defined(__GNUC__)
#define DRAVENIX_API __attribute__((visibility("default")))
#else
#define DRAVENIX_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- SNMP value tags (the `type` of a record and the tags on the wire) ---- */
#define DRAVENIX_TAG_BOOLEAN 0x01
#define DRAVENIX_TAG_INTEGER 0x02
#define DRAVENIX_TAG_OCTET_STRING 0x04
#define DRAVENIX_TAG_NULL 0x05
#define DRAVENIX_TAG_OBJECT_ID 0x06
#define DRAVENIX_TAG_IP_ADDRESS 0x40
#define DRAVENIX_TAG_COUNTER 0x41
#define DRAVENIX_TAG_GAUGE 0x42
#define DRAVENIX_TAG_TIMETICKS 0x43
#define DRAVENIX_TAG_OPAQUE 0x44

/* ---- Capability flags word (GetDeviceAttribute, the search exports) ---- */
#define DRAVENIX_CAPABILITY_OPTION0 0x1u /* 1.3.6.1.4.1.4817.2.3.9.2.101.3.11.2.0 is not 0 */
#define DRAVENIX_CAPABILITY_OPTION2 0x2u /* 1.3.6.1.4.1.4817.2.3.9.2.101.3.12.2.0 is not 0 */
#define DRAVENIX_CAPABILITY_NOT_BASE_MODEL 0x4u /* product code is not 4352 (0x1100) */

/* ---- Option/feature word (PrinterSearch mask, the modal dialogs' feature word) ----
 * In: each of bits 0-2 adds its object to every search and lists only devices
 * that report a nonzero value for it; bit 3 leaves out product code 4352.
 * Out (modal dialogs after OK): bits 0-2 say which values the chosen device has. */
#define DRAVENIX_FEATURE_OPTION0 0x1u /* 1.3.6.1.4.1.4817.2.3.9.2.101.3.11.2.0 */
#define DRAVENIX_FEATURE_OPTION1 0x2u /* 1.3.6.1.4.1.4817.2.3.9.2.101.2.11.2.0 */
#define DRAVENIX_FEATURE_OPTION2 0x4u /* 1.3.6.1.4.1.4817.2.3.9.2.101.3.12.2.0 */
#define DRAVENIX_FEATURE_SKIP_BASE_MODEL 0x8u /* in only */

/* ---- Interface-kind mask (GetNumOfDeviceSpecifiedIF, CreateModelessDlg2) ----
 * A device reports kind 1, 2 or 3 (3 counts as both). */
#define DRAVENIX_KIND_MASK_KIND2 0x1u /* accept devices of kind 2 or 3 */
#define DRAVENIX_KIND_MASK_KIND1 0x2u /* accept devices of kind 1 or 3 */
#define DRAVENIX_KIND_MASK_ALL 0xFFFFFFFFu

/* ---- Result codes: written by src/exports/gen_result_codes.py from
 * src/exports/result_codes.txt; edit the list, not this block. ---- */

/* Results of one SNMP request (unicast exchange).
 * 1 to 5 are the agent's SNMPv1 error status. */
#define DRAVENIX_SNMP_OK 0 /* success */
#define DRAVENIX_SNMP_NO_ANSWER (-1) /* no answer within 2 s (or no socket) */
#define DRAVENIX_SNMP_ENCODE_FAILED (-2) /* the request could not be encoded */
#define DRAVENIX_SNMP_DECODE_FAILED (-3) /* the answer could not be decoded */
#define DRAVENIX_SNMP_OCTETS_TOO_LONG (-10) /* an answered octet string is longer than 255 bytes */
#define DRAVENIX_SNMP_TYPE_MISMATCH (-11) /* the agent answered a value of another type than was set */
#define DRAVENIX_SNMP_TOO_BIG 1 /* agent error status 1 (tooBig) */
#define DRAVENIX_SNMP_NO_SUCH_NAME 2 /* agent error status 2 (noSuchName) */
#define DRAVENIX_SNMP_BAD_VALUE 3 /* agent error status 3 (badValue) */
#define DRAVENIX_SNMP_READ_ONLY 4 /* agent error status 4 (readOnly) */
#define DRAVENIX_SNMP_GEN_ERR 5 /* agent error status 5 (genErr) */
/* a message or an IPX target text could not be encoded or read; never an agent's status */
#define DRAVENIX_SNMP_CODEC_FAILED (-4)

/* the codec's old failure number; nothing returns it now (DRAVENIX_SNMP_CODEC_FAILED) */
#define DRAVENIX_CODEC_FAILED 5

/* Results shared by the export families. */
#define DRAVENIX_OK 0 /* success */
#define DRAVENIX_NULL_ARGUMENT (-1) /* a required pointer is null; nothing was done */
#define DRAVENIX_INTERNAL_FAILURE (-999) /* the library failed inside (out of memory, no thread) */

/* Sockets lifetime (WinsockStart, WinsockClose). */
#define DRAVENIX_WINSOCK_STARTED 1 /* sockets started once more */
#define DRAVENIX_SOCKET_ERROR (-1) /* sockets were not started */

/* Headless search (GetNumOfDevice and its variants). */
/* the single device's answer for capability option 0 could not be read */
#define DRAVENIX_OPTION0_UNREADABLE (-101)
/* the single device's answer for capability option 2 could not be read */
#define DRAVENIX_OPTION2_UNREADABLE (-102)
#define DRAVENIX_TOO_MANY_LOCAL_ADDRESSES (-901) /* the host has more than 16 local IPv4 addresses */
#define DRAVENIX_RANGE_MALFORMED (-110) /* a range is not ADDRESS or ADDRESS/LENGTH; nothing was sent */
/* a range is larger than a /16 and was not forced, or all together exceed a /8; nothing was sent */
#define DRAVENIX_RANGE_TOO_LARGE (-111)
/* a range holds 0.0.0.0/8, loopback, multicast, class E or the limited broadcast; nothing was sent */
#define DRAVENIX_RANGE_RESERVED (-112)
/* no range, or rate, wait or retries out of bounds; nothing was sent */
#define DRAVENIX_RANGE_BAD_SETTINGS (-113)
#define DRAVENIX_RANGE_NO_SOCKET (-114) /* the range search could not open its socket */

/* Device attributes (GetDeviceAttribute). */
#define DRAVENIX_ATTR_UNREADABLE (-100) /* the device's first answer could not be read */
#define DRAVENIX_ATTR_NO_ANSWER (-200) /* the device did not answer */

/* Host names (GetIPByName). */
#define DRAVENIX_NAME_NOT_RESOLVED (-1) /* the name has no IPv4 address */

/* Communities (SetCommunities). */
/* a community is empty, longer than 255 bytes or not printable ASCII; nothing was set */
#define DRAVENIX_COMMUNITY_INVALID (-120)

/* Results of the diagnosis exports. InitDiagnosis and QuitDiagnosis return
 * 1 on success and 0 on failure; the other nine return one of these. */
#define DRAVENIX_DIAG_NOT_DONE (-2) /* no completed diagnosis in the context */
#define DRAVENIX_DIAG_NOT_CALLED_FOR (-3) /* the diagnosis does not call for this change */
#define DRAVENIX_DIAG_SUBNET_TOO_SMALL (-4) /* the subnet is too small (mask /26 or longer) */
#define DRAVENIX_DIAG_NO_FREE_ADDRESS (-5) /* no free address found */
#define DRAVENIX_DIAG_BAD_MODE (-6) /* the identify mode is not 0 or 1 */
#define DRAVENIX_DIAG_NAME_OTHER_ADDRESS (-7) /* the name resolves to another address */
#define DRAVENIX_DIAG_NAME_NOT_ONE_ADDRESS (-8) /* the name resolves to no address or to several */
#define DRAVENIX_DIAG_NO_ADAPTER_INFO (-10) /* the host's adapters could not be read */
#define DRAVENIX_DIAG_RESOLVER_FAILED (-11) /* name resolution failed */
#define DRAVENIX_DIAG_BAD_ADDRESS (-20) /* an address or mask text is not valid */
#define DRAVENIX_DIAG_BAD_MASK (-21) /* the mask text is not valid */
#define DRAVENIX_DIAG_BAD_METHOD (-22) /* the address method is not 0, 3, 5, 6 or 7 */
#define DRAVENIX_DIAG_BAD_MAC (-23) /* the hardware-address text is not valid */
#define DRAVENIX_DIAG_NAME_IS_ADDRESS (-24) /* an address was given where a name was expected */
#define DRAVENIX_DIAG_NO_INTERFACE (-30) /* no host interface address, or more than 16 */
#define DRAVENIX_DIAG_NO_UNICAST_ANSWER (-40) /* the device did not answer at the address */
#define DRAVENIX_DIAG_UNICAST_UNREADABLE (-41) /* the device's answer could not be read */
#define DRAVENIX_DIAG_NO_ICMP (-50) /* ICMP echo is not available */

/* Diagnosis codes (the `code` output of DoDiagnosis/DoDiagnosisIdentify).
 * "METHOD7": the device's address method is 7; "OTHER_METHOD": any other.
 * "OFF_SUBNET": the device is not in the subnet of the host address that
 * reached it. */
#define DRAVENIX_DIAGCODE_UNICAST_UNREADABLE (-41) /* the device's unicast answer could not be read */
#define DRAVENIX_DIAGCODE_KEY_WRONG_MODEL (-4) /* the device with the key is not of the model */
#define DRAVENIX_DIAGCODE_KEY_AMBIGUOUS (-3) /* two or more devices carry the key */
#define DRAVENIX_DIAGCODE_MODEL_AMBIGUOUS (-2) /* two or more devices of the model answered */
#define DRAVENIX_DIAGCODE_NOT_FOUND (-1) /* no device of the model (or with the key) answered */
#define DRAVENIX_DIAGCODE_REACHABLE 0 /* the device is reachable at the target */
#define DRAVENIX_DIAGCODE_ADDRESS_IN_USE_METHOD7 1 /* the device's address is used twice (method 7) */
/* the device's address is used twice (other method) */
#define DRAVENIX_DIAGCODE_ADDRESS_IN_USE_OTHER_METHOD 2
/* at the resolved address, but another hardware address answered */
#define DRAVENIX_DIAGCODE_NAME_OTHER_MAC 3
/* at the resolved address, outside the host's subnet (method 7) */
#define DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_METHOD7 4
/* at the resolved address, outside the host's subnet (other method) */
#define DRAVENIX_DIAGCODE_NAME_OFF_SUBNET_OTHER_METHOD 5
#define DRAVENIX_DIAGCODE_NAME_MOVED 6 /* node name matches, another address, same subnet */
/* node name matches, another address, outside the subnet (method 7) */
#define DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_METHOD7 7
/* node name matches, another address, outside the subnet (other method) */
#define DRAVENIX_DIAGCODE_NAME_MOVED_OFF_SUBNET_OTHER_METHOD 8
#define DRAVENIX_DIAGCODE_NAME_DIFFERS 9 /* node name differs, same subnet */
/* node name differs, outside the subnet (method 7) */
#define DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_METHOD7 10
/* node name differs, outside the subnet (other method) */
#define DRAVENIX_DIAGCODE_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD 11
#define DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES 12 /* name unresolved; node name matches, same subnet */
/* name unresolved; node name matches, outside the subnet (method 7) */
#define DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_METHOD7 13
/* name unresolved; node name matches, outside the subnet (other method) */
#define DRAVENIX_DIAGCODE_UNRESOLVED_NAME_MATCHES_OFF_SUBNET_OTHER_METHOD 14
#define DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS 15 /* name unresolved; node name differs, same subnet */
/* name unresolved; node name differs, outside the subnet (method 7) */
#define DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_METHOD7 16
/* name unresolved; node name differs, outside the subnet (other method) */
#define DRAVENIX_DIAGCODE_UNRESOLVED_NAME_DIFFERS_OFF_SUBNET_OTHER_METHOD 17
/* at the target address, but another hardware address answered */
#define DRAVENIX_DIAGCODE_ADDRESS_OTHER_MAC 18
/* at the target address, outside the host's subnet (method 7) */
#define DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_METHOD7 19
/* at the target address, outside the host's subnet (other method) */
#define DRAVENIX_DIAGCODE_ADDRESS_OFF_SUBNET_OTHER_METHOD 20
#define DRAVENIX_DIAGCODE_ADDRESS_MOVED_METHOD7 21 /* answers from another address, same subnet (method 7) */
/* answers from another address, same subnet (other method) */
#define DRAVENIX_DIAGCODE_ADDRESS_MOVED_OTHER_METHOD 22
/* answers from another address, outside the subnet (method 7) */
#define DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_METHOD7 23
/* answers from another address, outside the subnet (other method) */
#define DRAVENIX_DIAGCODE_ADDRESS_MOVED_OFF_SUBNET_OTHER_METHOD 24

/* Diagnosis result type (the `type` output): what the `name` text holds. */
#define DRAVENIX_DIAGTYPE_NONE 0 /* no text */
#define DRAVENIX_DIAGTYPE_DEVICE_ADDRESS 1 /* the device's address */
#define DRAVENIX_DIAGTYPE_NODE_NAME 2 /* the device's node name */
#define DRAVENIX_DIAGTYPE_DEVICE_MASK 3 /* the device's subnet mask */
#define DRAVENIX_DIAGTYPE_HOST_MASK 4 /* the mask of the host address that reached it */

/* Results of the modal device-list dialogs (Windows). */
#define DRAVENIX_DLG_NOT_CREATED (-1) /* the dialog could not be created */
#define DRAVENIX_DLG_INVALID_PARENT 0 /* the dialog could not be created (invalid parent) */
#define DRAVENIX_DLG_OK 1 /* a device was chosen */
#define DRAVENIX_DLG_CANCEL 2 /* cancelled */
#define DRAVENIX_DLG_MANUAL 1010 /* the user will enter an address by hand */

/* Results the dravenix tool reports beside the library's own; no export
 * returns them. */
#define DRAVENIX_TOOL_ADDRESS_IN_USE (-60) /* the address is in use; nothing was sent */
#define DRAVENIX_TOOL_MAC_AMBIGUOUS (-61) /* more than one device answers with the MAC; nothing was sent */
#define DRAVENIX_TOOL_NOT_REACHABLE (-62) /* sent, but the host cannot reach the device at the new address */
#define DRAVENIX_TOOL_NO_LOCAL_ADDRESS (-63) /* this host has no IPv4 address to search from */
/* a request could not leave a host address (no socket could send from it) */
#define DRAVENIX_TOOL_NOT_SENT (-64)
#define DRAVENIX_TOOL_USAGE (-65) /* the command line was wrong; nothing was sent */

/* ---- End of the result codes ---- */

/* One object named by a caller and its value as received. The four fields
 * follow each other without gaps (776 bytes). */
typedef struct VarbindRecord {
  char oid[512];           /* dotted object identifier, NUL-terminated */
  unsigned char value[256]; /* octets, or text for OID and IpAddress values */
  uint32_t length;         /* bytes in value; the value itself for integer kinds */
  uint32_t type;           /* value tag, DRAVENIX_TAG_* */
} VarbindRecord;

/* One varbind of one responder to a broadcast, as a caller reads it; a
 * caller passes one item per varbind it asked for. */
typedef struct ResponderItem {
  char address[21];         /* responder address text; in item 0 only */
  char oid[512];            /* name of the varbind, dotted */
  unsigned char value[256]; /* octets or text, NUL-terminated */
  uint32_t length;          /* byte count; the value itself for integer kinds */
  uint32_t type;            /* value tag, DRAVENIX_TAG_* */
  int32_t errorStatus;      /* the responder's error status; in item 0 only */
} ResponderItem;

/* What a diagnosis reports about the device it settled on, and what
 * RestoreSettings takes back. Fixed layout, no padding: offsets 0, 8, 24,
 * 40, 56, 120; 124 bytes. */
typedef struct DiagDeviceInfo {
  unsigned char mac[8]; /* hardware address in the first 6 bytes */
  char ip[16];          /* the device's address, dotted */
  char mask[16];        /* its subnet mask, dotted */
  char gateway[16];     /* its gateway, dotted */
  char nodeName[64];    /* its node name */
  uint32_t method;      /* its address-method number */
} DiagDeviceInfo;

/* A diagnosis context, made by InitDiagnosis and released by QuitDiagnosis.
 * Opaque; one thread at a time. */
typedef struct DravenixDiagContext* DiagHandle;

/* ==== Sockets lifetime ==== */

/* Starts the sockets facility once more (counted). Returns 1, always. */
DRAVENIX_API int32_t DRAVENIX_CALL WinsockStart(void);
/* Balances one WinsockStart: 0, or DRAVENIX_SOCKET_ERROR when nothing is started. */
DRAVENIX_API int32_t DRAVENIX_CALL WinsockClose(void);

/* ==== Headless search ====
 * Each broadcasts for the devices on every local network and counts those
 * whose model name is in `models` (an empty text or a limit below 1: no
 * filter; a null text counts as empty). When exactly one device matched and it
 * has a usable address, its node name (<= 33 chars; `name` >= 34 bytes),
 * address (`address` >= 18 bytes) and capability flags are written, and for
 * the Mac/SpecifiedIF variants its node type and MAC text (`mac` >= 18 bytes);
 * otherwise those stay empty or 0. `count`, `name`, `address` and
 * `capabilities` are required; `nodeType` and `mac` may be null. Every call
 * pauses one second before it returns (not on DRAVENIX_NULL_ARGUMENT).
 * Results: 0 (also when another search is running: count 0),
 * DRAVENIX_TOO_MANY_LOCAL_ADDRESSES, DRAVENIX_OPTION0/2_UNREADABLE,
 * DRAVENIX_NULL_ARGUMENT, DRAVENIX_INTERNAL_FAILURE. */

/* Models separated by single spaces, up to `modelLimit` split off; 2-second wait. */
DRAVENIX_API int32_t DRAVENIX_CALL GetNumOfDevice(const char* models, int32_t modelLimit, int32_t* count,
                                                  char* name, char* address, uint32_t* capabilities);
/* As GetNumOfDevice with the separator (low byte; 0 = no splitting) and the
 * wait in seconds given. */
DRAVENIX_API int32_t DRAVENIX_CALL GetNumOfDeviceEx(const char* models, int32_t separator, int32_t modelLimit,
                                                    int32_t* count, char* name, char* address,
                                                    uint32_t* capabilities, int32_t waitSeconds);
/* As GetNumOfDevice, also giving the single device's node type and MAC text. */
DRAVENIX_API int32_t DRAVENIX_CALL GetNumOfDeviceMac(const char* models, int32_t modelLimit, int32_t* count,
                                                     int32_t* nodeType, char* name, char* address, char* mac,
                                                     uint32_t* capabilities);
/* As GetNumOfDeviceMac with separator and wait given, counting only devices
 * whose interface kind passes `kindMask` (DRAVENIX_KIND_MASK_*). */
DRAVENIX_API int32_t DRAVENIX_CALL GetNumOfDeviceSpecifiedIF(const char* models, int32_t separator,
                                                             int32_t modelLimit, uint32_t kindMask,
                                                             int32_t waitSeconds, int32_t* count,
                                                             int32_t* nodeType, char* name, char* address,
                                                             char* mac, uint32_t* capabilities);

/* ==== Device attributes ==== */

/* Asks one device (dotted address, or a name without '.', which is resolved
 * and replaced in `host`: a writable buffer of >= 16 bytes) by unicast for its
 * capability flags (DRAVENIX_CAPABILITY_*) into `flags`. Both required.
 * Results: 0, DRAVENIX_ATTR_NO_ANSWER, DRAVENIX_ATTR_UNREADABLE,
 * DRAVENIX_OPTION0/2_UNREADABLE, DRAVENIX_NULL_ARGUMENT,
 * DRAVENIX_INTERNAL_FAILURE. */
DRAVENIX_API int32_t DRAVENIX_CALL GetDeviceAttribute(char* host, uint32_t* flags);
/* Writes the first IPv4 address of `name` over it as dotted text (the buffer
 * must hold 16 bytes; `size` is not used). 0 or DRAVENIX_NAME_NOT_RESOLVED. */
DRAVENIX_API int32_t DRAVENIX_CALL GetIPByName(char* name, int32_t size);

/* ==== Diagnosis lifecycle ==== */

/* Creates a diagnosis context into `*handle`: 1, or 0 (null `handle`, or no
 * memory: `*handle` set to null). */
DRAVENIX_API int32_t DRAVENIX_CALL InitDiagnosis(DiagHandle* handle);
/* Releases a context: 1, or 0 for a null handle. */
DRAVENIX_API int32_t DRAVENIX_CALL QuitDiagnosis(DiagHandle handle);
/* Checks that the host name `name` resolves to exactly one IPv4 address, and
 * to `expectedIp` when that is not null. 0, DRAVENIX_NULL_ARGUMENT,
 * DRAVENIX_DIAG_NAME_IS_ADDRESS, DRAVENIX_DIAG_BAD_ADDRESS (expectedIp),
 * DRAVENIX_DIAG_RESOLVER_FAILED, DRAVENIX_DIAG_NAME_NOT_ONE_ADDRESS,
 * DRAVENIX_DIAG_NAME_OTHER_ADDRESS. */
DRAVENIX_API int32_t DRAVENIX_CALL CheckNameResolution(const char* name, const char* expectedIp);

/* ==== Device diagnosis ====
 * Broadcasts for 5 seconds, settles on the one device of `model` (a substring
 * of its model name), compares it with `target` (address or host name), the
 * host's adapters and a unicast query, and writes the verdict to `code`
 * (DRAVENIX_DIAGCODE_*), `type` (DRAVENIX_DIAGTYPE_*) with its text in `name`
 * (>= 64 bytes), and the device's settings to `info`. All pointers required.
 * Results: 0 when a verdict was reached (even an unfavourable one),
 * DRAVENIX_NULL_ARGUMENT, DRAVENIX_DIAG_NO_ADAPTER_INFO,
 * DRAVENIX_DIAG_RESOLVER_FAILED, DRAVENIX_DIAG_NO_INTERFACE. */
DRAVENIX_API int32_t DRAVENIX_CALL DoDiagnosis(const char* target, const char* model, int32_t* code, char* name,
                                               int32_t* type, DiagDeviceInfo* info, DiagHandle context);
/* As DoDiagnosis, picking the device by `key`: mode 0, a hardware address
 * text ("00:11:22:33:44:55"); mode 1, a text equal to the device's extra
 * value. Also DRAVENIX_DIAG_BAD_MODE, DRAVENIX_DIAG_BAD_MAC,
 * DRAVENIX_DIAG_UNICAST_UNREADABLE. */
DRAVENIX_API int32_t DRAVENIX_CALL DoDiagnosisIdentify(const char* target, const char* model, const char* key,
                                                       int32_t mode, int32_t* code, char* name, int32_t* type,
                                                       DiagDeviceInfo* info, DiagHandle context);

/* ==== Recommended IP settings ==== */

/* A free address (>= 16 bytes) for the device the context's diagnosis settled
 * on, different on each call; empty with 0 when the diagnosis calls for none.
 * 0, DRAVENIX_NULL_ARGUMENT, DRAVENIX_DIAG_NOT_DONE,
 * DRAVENIX_DIAG_SUBNET_TOO_SMALL, DRAVENIX_DIAG_NO_FREE_ADDRESS,
 * DRAVENIX_DIAG_NO_ICMP. */
DRAVENIX_API int32_t DRAVENIX_CALL GetRecommendedIPSettings(char* address, DiagHandle context);
/* A free address and its mask (each >= 16 bytes) in the subnet of the host's
 * first adapter that has an address, without a diagnosis. As above without NOT_DONE, plus
 * DRAVENIX_DIAG_NO_ADAPTER_INFO. */
DRAVENIX_API int32_t DRAVENIX_CALL GetExRecommendedIPSettings(char* address, char* mask);

/* ==== Sending IP settings ====
 * Each broadcasts one SNMP Set on every host interface, addressed to the
 * device by its hardware address, then checks by unicast (up to 5 tries, 2 s
 * apart) that the device answers at the new address. Results: 0 (it answers),
 * DRAVENIX_NULL_ARGUMENT, DRAVENIX_DIAG_BAD_ADDRESS, DRAVENIX_DIAG_NO_INTERFACE,
 * DRAVENIX_DIAG_NO_UNICAST_ANSWER, DRAVENIX_DIAG_UNICAST_UNREADABLE, and: */

/* The address `ip` (and what the diagnosis code needs with it). An `ip`
 * outside the host subnet whose mask is sent with it gives
 * DRAVENIX_DIAG_BAD_ADDRESS. Also DRAVENIX_DIAG_NOT_DONE,
 * DRAVENIX_DIAG_NOT_CALLED_FOR. */
DRAVENIX_API int32_t DRAVENIX_CALL SendRecommendedIPSettings(const char* ip, DiagHandle context);
/* The subnet mask `mask` (diagnosis codes 4 and 19 only).
 * Also DRAVENIX_DIAG_NOT_DONE, DRAVENIX_DIAG_NOT_CALLED_FOR. */
DRAVENIX_API int32_t DRAVENIX_CALL SendRecommendedSMSettings(const char* mask, DiagHandle context);
/* `ip` (and `mask`, which may be null) to the device with MAC text `macText`,
 * without a diagnosis. Also DRAVENIX_DIAG_BAD_MAC. */
DRAVENIX_API int32_t DRAVENIX_CALL SendExRecommendedIPSettings(const char* ip, const char* mask,
                                                               const char* macText);
/* Writes back address, mask and method that a diagnosis reported. Also
 * DRAVENIX_DIAG_BAD_MASK, DRAVENIX_DIAG_BAD_METHOD. */
DRAVENIX_API int32_t DRAVENIX_CALL RestoreSettings(const DiagDeviceInfo* info);

#if defined(_WIN32)
/* ==== Windows only: the dialogs ====
 * Window handles travel as DravenixHWND, a pointer with the size and passing
 * of HWND, so this header needs no windows.h; pass an HWND as it is and cast
 * a returned one back to HWND. */
typedef void* DravenixHWND;

/* Private messages and the WM_COMMAND codes posted to the host window
 * (wParam = code, lParam = the cookie given to CreateModelessDlg/2). */
#define DRAVENIX_MSG_CONFIGURE_SELECTED 0x405 /* host -> panel: configure the selected device */
#define DRAVENIX_NOTIFY_NEEDS_ADDRESS 0x403   /* a listed device needs an address */
#define DRAVENIX_NOTIFY_UNCONFIGURED_SELECTED 0x406
#define DRAVENIX_NOTIFY_CONFIGURED_SELECTED 0x407
#define DRAVENIX_NOTIFY_LIST_FILLED 0x408

/* Starts a search in the live list panel with its own option word
 * (DRAVENIX_FEATURE_*, copied) and `modelCount` whole model names (0: no
 * filter). During the panel's own search one request is kept and runs after
 * it, a further one is refused; while another search runs it is refused. */
DRAVENIX_API void DRAVENIX_CALL PrinterSearch(const uint32_t* mask, const char* const* models, int32_t modelCount);

/* Modal device list owned by `parent`. `language`: language index (0-24 but
 * 14; the "2" variants take a Windows language id: the values of the fixed
 * table, and any LANGID such as 0x0407 or MAKELANGID(LANG_JAPANESE,
 * SUBLANG_DEFAULT) by its primary language, Chinese by script; a language
 * without texts, or a value above 0xFFFF, shows English). Texts show right on
 * any ANSI code page; `title` and the results are in the process's ANSI code
 * page, the node name as the device sent it. On OK the chosen device's
 * address (`addressOut` >= 16 bytes) and node name (`nameOut` >= 128 bytes)
 * are copied and `featureWord` receives its features; each may be null.
 * DRAVENIX_DLG_OK, _CANCEL, _MANUAL, _NOT_CREATED or _INVALID_PARENT. The
 * host brackets these with WinsockStart/WinsockClose. */
DRAVENIX_API int32_t DRAVENIX_CALL CreateModalDlg(DravenixHWND parent, int32_t language, char* addressOut,
                                                  char* nameOut, uint32_t* featureWord,
                                                  const char* const* models, int32_t modelCount);
DRAVENIX_API int32_t DRAVENIX_CALL CreateModalDlg2(DravenixHWND parent, int32_t languageId, char* addressOut,
                                                   char* nameOut, uint32_t* featureWord,
                                                   const char* const* models, int32_t modelCount);
/* As above; bit 0 of `options` shows the Manual button, `title` (may be null
 * or empty) replaces the default title. */
DRAVENIX_API int32_t DRAVENIX_CALL CreateModalDlgEx(DravenixHWND parent, int32_t language, char* addressOut,
                                                    char* nameOut, uint32_t* featureWord,
                                                    const char* const* models, int32_t modelCount,
                                                    int32_t options, const char* title);
DRAVENIX_API int32_t DRAVENIX_CALL CreateModalDlgEx2(DravenixHWND parent, int32_t languageId, char* addressOut,
                                                     char* nameOut, uint32_t* featureWord,
                                                     const char* const* models, int32_t modelCount,
                                                     int32_t options, const char* title);

/* Creates the hidden list panel as a child of `parent` and returns it (null on
 * failure); `cookie` comes back in every notification. Exported as
 * "_CreateModelessDlg@12" (64-bit: "CreateModelessDlg"). */
DRAVENIX_API DravenixHWND DRAVENIX_STDCALL CreateModelessDlg(DravenixHWND parent, int32_t language, uint32_t cookie);
/* As CreateModelessDlg with a Windows language id and an interface-kind
 * filter (DRAVENIX_KIND_MASK_*). Exported as "_CreateModelessDlg2@16"
 * (64-bit: "CreateModelessDlg2"). */
DRAVENIX_API DravenixHWND DRAVENIX_STDCALL CreateModelessDlg2(DravenixHWND parent, int32_t languageId,
                                                              uint32_t kindMask, uint32_t cookie);
/* Destroys the list panel: nonzero on success, 0 when there is none. */
DRAVENIX_API int32_t DRAVENIX_CALL EndListDlg(void);
#endif /* _WIN32 */

#ifdef __cplusplus
}
#endif

#endif /* DRAVENIX_H */
