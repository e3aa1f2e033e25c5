#include "framework/windows/resize_controller.h"

namespace qv::framework {

ControlStrategy strategyFor(uint8_t, int) { return {}; }
DecimalAccumulator layoutRatio(int32_t, int32_t) { return {}; }
int32_t scaleBy(int32_t, const DecimalAccumulator&) { return 0; }
ResizeController::~ResizeController() = default;
void ResizeController::setUp(uint8_t, bool, bool) {}
void ResizeController::tearDown() {}
int32_t ResizeController::parentOf(int32_t) { return 0; }
void ResizeController::captureLayout() {}
void ResizeController::onWindowSized() {}
bool ResizeController::resizeChildren(int32_t) { return false; }
void ResizeController::restoreLayout() {}
void ResizeController::assignParents() {}
void ResizeController::placeControl(const RecordedControl&, const LayoutBox&, LayoutBox&, const LayoutBox&,
                                    const LayoutBox&) {}
const RecordedControl* ResizeController::recorded(int32_t) const { return nullptr; }

}  // namespace qv::framework
