// The face's Device from a search record: the fields every kind of search
// fills alike. Internal to the face.
#pragma once

#include "api/dravenix_api.h"
#include "discovery/device_record.h"

namespace dravenix::api {

// Texts, MAC, address and codes; the caller sets state, foundBy and what
// only its search knows.
Device DeviceFromRecord(const discovery::DeviceRecord& r);

}  // namespace dravenix::api
