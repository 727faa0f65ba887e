/*
 * Dravenix settings a host makes at run time. An addition beside dravenix.h
 * (which it includes); a host that never calls it keeps the defaults and the
 * environment's values.
 */
#ifndef DRAVENIX_CONFIG_H
#define DRAVENIX_CONFIG_H

#include "dravenix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The longest community SetCommunities takes, in bytes. */
#define DRAVENIX_COMMUNITY_MAX_LENGTH 255

/* Sets the SNMP read community (searches, attribute and diagnosis queries)
 * and the write community (the address and mask sends, the TCP/IP dialog).
 * Until a host sets them they are "quidam" and "sandpike", or the values of
 * DRAVENIX_READ_COMMUNITY and DRAVENIX_WRITE_COMMUNITY when the library was
 * loaded. A null pointer keeps that community as it is. Each given one must
 * be 1 to 255 bytes of printable ASCII (space to '~'); otherwise neither is
 * changed. The library copies them, never shows, logs or returns them.
 * Any thread, at any time: a search, diagnosis or send already running
 * keeps the communities it started with; the next one uses the new ones.
 * Results: DRAVENIX_OK, DRAVENIX_COMMUNITY_INVALID. Returns at once. */
DRAVENIX_API int32_t DRAVENIX_CALL SetCommunities(const char* readCommunity, const char* writeCommunity);

#ifdef __cplusplus
}
#endif

#endif /* DRAVENIX_CONFIG_H */
