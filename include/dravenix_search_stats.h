/*
 * Dravenix search statistics: what the last search could not see. An
 * addition beside dravenix.h (which it includes); the exports there keep
 * their signatures, and a host that never calls this loses nothing.
 */
#ifndef DRAVENIX_SEARCH_STATS_H
#define DRAVENIX_SEARCH_STATS_H

#include "dravenix.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Of the last finished search of GetNumOfDevice, GetNumOfDeviceEx,
 * GetNumOfDeviceMac or GetNumOfDeviceSpecifiedIF in this process:
 *   droppedAnswers     answers the broadcast's bounds left out (a sender
 *                      that floods; more than 65,536 answers in all)
 *   skippedInterfaces  host addresses no broadcast went out from (a socket
 *                      that could not be opened, a worker that could not start)
 * Both 0 before the first search. Either pointer may be null.
 * Returns 0. */
DRAVENIX_API int32_t DRAVENIX_CALL GetLastSearchStats(uint64_t* droppedAnswers, uint32_t* skippedInterfaces);

#ifdef __cplusplus
}
#endif

#endif /* DRAVENIX_SEARCH_STATS_H */
