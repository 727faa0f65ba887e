// The communities' export (include/dravenix_config.h).
#include "dravenix_config.h"
#include "exports/guarded_call.h"
#include "snmp/community_settings.h"

extern "C" {

// Maps snmp::SetCommunities' result to DRAVENIX_OK or DRAVENIX_COMMUNITY_INVALID; anything it
// throws becomes DRAVENIX_INTERNAL_FAILURE through GuardedCall.
int32_t DRAVENIX_CALL SetCommunities(const char* readCommunity, const char* writeCommunity) {
  return dravenix::exports::GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&]() -> int {
    return dravenix::snmp::SetCommunities(readCommunity, writeCommunity) ? DRAVENIX_OK : DRAVENIX_COMMUNITY_INVALID;
  });
}

}  // extern "C"
