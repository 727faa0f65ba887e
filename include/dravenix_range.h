/* dravenix_range.h: searching address ranges beyond the host's own segments.
 *
 * Routers stop the broadcast search. SearchRanges asks every address of a
 * few ranges by unicast for the objects the broadcast search asks, from one
 * socket, at a set pace, and reports each device once per MAC: through a
 * callback as it is found, into a list, or both. Results are the DRAVENIX_*
 * codes of dravenix.h (search family). Thread-safe: each call owns its
 * socket and its devices; several calls may run at once. */
#ifndef DRAVENIX_RANGE_H
#define DRAVENIX_RANGE_H

#include "dravenix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The pace when settings->rate is 0, datagrams a second. */
#define DRAVENIX_RANGE_DEFAULT_RATE 300
#define DRAVENIX_RANGE_MAX_RATE 100000

typedef struct DravenixRangeSettings {
  /* Ranges, separated by spaces or commas: "10.20.0.0/16 10.30.5.7". An
   * address alone, or ADDRESS/LENGTH in strict decimal; a prefix's network
   * and broadcast addresses are not asked (up to /30). At most 64 ranges,
   * none overlapping; more than a /16 each only with force, a /8 in all. */
  const char *ranges;
  int32_t force;       /* nonzero: ranges larger than a /16 */
  uint32_t rate;       /* datagrams a second, 1 to 100000; 0: DRAVENIX_RANGE_DEFAULT_RATE */
  int32_t waitSeconds; /* 1 to 60: answers collected after each round's last request */
  int32_t retries;     /* 0 to 10: further rounds to the addresses still silent */
} DravenixRangeSettings;

/* One device, texts NUL-terminated and cut to fit (device bytes as sent). */
typedef struct DravenixRangeDevice {
  char ipAddress[16];  /* the address that answered */
  char mac[18];        /* xx:xx:xx:xx:xx:xx, lowercase, as the device reports it */
  char nodeName[256];
  char modelName[256]; /* from the device-identification text's MDL: */
  char location[256];
  char description[256];
  int32_t productCode;
  int32_t nodeType;
} DravenixRangeDevice;

/* Called on the searching thread for each device when it is first found (by
 * MAC). The device is valid during the call only. Return 0 to go on, anything
 * else to end the search early (SearchRanges then returns 0 with what it has). */
typedef int32_t (DRAVENIX_CALL *DravenixRangeCallback)(const DravenixRangeDevice *device, void *context);

/* Searches the ranges. `callback` and `list` may each be null; `list` takes
 * the first `capacity` devices in the order found, and `*found` (required)
 * the number of devices found, which may exceed `capacity` (at most 65,536
 * are kept). Returns 0; DRAVENIX_NULL_ARGUMENT (settings, ranges or found
 * null, or list null with capacity above 0); DRAVENIX_RANGE_MALFORMED,
 * _TOO_LARGE, _RESERVED or _BAD_SETTINGS with nothing sent;
 * DRAVENIX_RANGE_NO_SOCKET; DRAVENIX_INTERNAL_FAILURE. */
DRAVENIX_API int32_t DRAVENIX_CALL SearchRanges(const DravenixRangeSettings *settings, DravenixRangeCallback callback,
                                                void *context, DravenixRangeDevice *list, int32_t capacity,
                                                int32_t *found);

#ifdef __cplusplus
}
#endif

#endif /* DRAVENIX_RANGE_H */
