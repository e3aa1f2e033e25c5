/*
 * Turns a count of records into a whole percentage and formats it for display.
 */
#include "apps/orvik/progress_text.h"

#include <algorithm>

#include "runtime/values/picture_descriptor.h"
#include "runtime/values/picture_format.h"
#include "runtime/values/type_codes.h"
#include "runtime/values/value_factory.h"
#include "runtime/values/value_ref.h"

namespace qv::orvik {

int progressPercent(int64_t count, int64_t expected) {
  // Guards the division: with nothing expected, 0 records give 0 and 5 give 100.
  if (expected <= 0) return count > 0 ? 100 : 0;
  // Division drops the fraction, so 199 of 200 gives 99.
  return static_cast<int>(std::min<int64_t>(100, count * 100 / expected));
}

std::string progressText(int percent) {
  int32_t value = percent;
  std::unique_ptr<ValueRef> ref = makeValueRef(reinterpret_cast<uint8_t*>(&value), TypeLong);
  return formatValue(*ref, compilePicture("@N3")) + "% Completed";
}

}  // namespace qv::orvik
