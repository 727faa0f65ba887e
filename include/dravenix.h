/*
 * Dravenix: finds network printers and print servers on the host's local
 * networks, lets a user pick one, gives unconfigured devices an address and
 * diagnoses why a device cannot be reached.
 *
 * The one public header. Results are signed 32-bit codes; 0 is success.
 */
#ifndef DRAVENIX_H
#define DRAVENIX_H

#include <stdint.h>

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

/* ---- Results of one SNMP request (unicast exchange) ----
 * 1 to 5 are the agent's SNMPv1 error status (5 is also the codec's failure
 * and an unreadable IPX target). */
#define DRAVENIX_SNMP_OK 0
#define DRAVENIX_SNMP_NO_ANSWER (-1)      /* no socket, no send, or no answer in time */
#define DRAVENIX_SNMP_ENCODE_FAILED (-2)  /* the request could not be encoded */
#define DRAVENIX_SNMP_DECODE_FAILED (-3)  /* the answer could not be decoded */
#define DRAVENIX_SNMP_OCTETS_TOO_LONG (-10) /* an answered octet string exceeds 255 bytes */
#define DRAVENIX_SNMP_TYPE_MISMATCH (-11) /* a Set was answered with another value type */
#define DRAVENIX_SNMP_TOO_BIG 1
#define DRAVENIX_SNMP_NO_SUCH_NAME 2
#define DRAVENIX_SNMP_BAD_VALUE 3
#define DRAVENIX_SNMP_READ_ONLY 4
#define DRAVENIX_SNMP_GEN_ERR 5
#define DRAVENIX_CODEC_FAILED 5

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

#ifdef __cplusplus
}
#endif

#endif /* DRAVENIX_H */
