/* Compiles the public header as C. The unit tests link this file and compare
 * the layouts C sees with those C++ sees. */
#include <stddef.h>

#include "dravenix.h"
#include "dravenix_config.h"
#include "dravenix_range.h"

_Static_assert(sizeof(VarbindRecord) == 776, "VarbindRecord layout");
_Static_assert(sizeof(DravenixRangeDevice) == 1068, "DravenixRangeDevice layout");
_Static_assert(sizeof(ResponderItem) == 804, "ResponderItem layout");
_Static_assert(offsetof(DiagDeviceInfo, method) == 120 && sizeof(DiagDeviceInfo) == 124, "DiagDeviceInfo layout");

size_t DravenixHeaderLayoutC(size_t* offsets, size_t capacity);

/* Offsets and sizes of the records in a fixed order: DiagDeviceInfo's six
 * fields and size, then the sizes of VarbindRecord and ResponderItem.
 * Returns how many values the order holds. */
size_t DravenixHeaderLayoutC(size_t* offsets, size_t capacity) {
  const size_t values[] = {offsetof(DiagDeviceInfo, mac),      offsetof(DiagDeviceInfo, ip),
                           offsetof(DiagDeviceInfo, mask),     offsetof(DiagDeviceInfo, gateway),
                           offsetof(DiagDeviceInfo, nodeName), offsetof(DiagDeviceInfo, method),
                           sizeof(DiagDeviceInfo),             sizeof(VarbindRecord),
                           sizeof(ResponderItem)};
  const size_t n = sizeof values / sizeof values[0];
  size_t i;
  for (i = 0; i < n && i < capacity; ++i) offsets[i] = values[i];
  return n;
}
