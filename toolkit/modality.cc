#include "toolkit/modality.h"

#include <algorithm>

namespace qv::tk {

bool takesInput(WindowId window, const std::vector<WindowId>& modals, int boxes) {
  if (boxes > 0) return false;
  return modals.empty() || window == *std::max_element(modals.begin(), modals.end());
}

}  // namespace qv::tk
