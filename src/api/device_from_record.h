// The face's Device from a search record: the fields every kind of search
// fills alike. Internal to the face.
#pragma once

#include "api/dravenix_api.h"
#include "discovery/device_record.h"

namespace dravenix::api {

// Texts (and which of them an answer cut), MAC, address and codes. From a
// record the caller gives up, the texts are moved, so a /16 of devices is
// not held with its texts twice. The caller sets state, foundBy and what
// only its search knows, reading the record before it gives it up.
Device DeviceFromRecord(const discovery::DeviceRecord& r);
Device DeviceFromRecord(discovery::DeviceRecord&& r);

}  // namespace dravenix::api
