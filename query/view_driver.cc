/*
 * Connects views to the file layer as a driver. declareView records the view under the address of
 * its own file entry and then declares that entry; createState and perform later look the view up
 * by the file they are handed and pass the work to the view engine. The registry is shared by all
 * threads, so every access to its map holds the mutex.
 */
#include "query/view_driver.h"

#include <map>
#include <memory>
#include <mutex>

#include "query/view_engine.h"
#include "store/driver.h"
#include "store/error_state.h"
#include "store/file_layer.h"

namespace qv {
namespace {

struct ViewRegistry {
  std::mutex mutex;
  std::map<const store::FileDeclaration*, const ViewDeclaration*> views;
};

ViewRegistry& registry() {
  static ViewRegistry* views = new ViewRegistry;  // outlives every thread's file clean-up
  return *views;
}

// Empty, because the engine finds a view's working state from the view itself.
class ViewDriverState : public store::DriverState {};

class ViewDriver : public store::Driver {
 public:
  std::string_view name() const override { return kViewDriverName; }
  std::string_view title() const override { return "View"; }

  bool implements(int number) const override {
    // The range is checked before the cast, so viewAnswers sees only numbers from 1 to
    // kLastOperation.
    return number >= 1 && number <= store::kLastOperation && viewAnswers(static_cast<store::DriverOperation>(number));
  }
  bool storesType(uint8_t) const override { return false; }

  std::unique_ptr<store::DriverState> createState(store::FileDeclaration& file, int32_t& error) override {
    if (viewOfFile(file) == nullptr) {
      error = store::ErrInvalidRecordDeclaration;
      return nullptr;
    }
    return std::make_unique<ViewDriverState>();
  }

  int32_t perform(store::DriverOperation op, store::FileDeclaration& file, store::DriverState&,
                  store::OperationArgs& args) override {
    const ViewDeclaration* view = viewOfFile(file);
    if (view == nullptr) return store::ErrInvalidRecordDeclaration;
    // False keeps the engine from writing its own trace line for the operation.
    return runViewOperation(*view, op, args, false);
  }
};

}  // namespace

void registerViewDriver() {
  // The static's initializer runs once even when several threads arrive together.
  static ViewDriver* driver = [] {
    auto* made = new ViewDriver;  // registered for the life of the process
    store::registerDriver(made);
    return made;
  }();
  (void)driver;
}

int32_t declareView(ViewDeclaration& view) {
  if (view.primary == nullptr) return store::ErrInvalidRecordDeclaration;
  registerViewDriver();
  store::FileDeclaration& file = view.file;
  file.driver = nullptr;
  file.driverName = kViewDriverName;
  file.attributes |= store::AttributeThread;
  if (file.name.address == nullptr) file.name = view.primary->name;
  if (file.label == nullptr) file.label = view.primary->label;
  {
    ViewRegistry& views = registry();
    std::lock_guard<std::mutex> lock(views.mutex);
    // The map keeps plain pointers, so the view must stay at its address until undeclareView. The
    // entry is made before declareFile, so a lookup from then on finds it.
    views.views[&file] = &view;
  }
  return store::declareFile(file);
}

void undeclareView(ViewDeclaration& view) {
  ViewRegistry& views = registry();
  std::lock_guard<std::mutex> lock(views.mutex);
  views.views.erase(&view.file);
}

const ViewDeclaration* viewOfFile(const store::FileDeclaration& file) {
  // A thread's instance has another address than the declared file, and only the declared one is a
  // key in the map.
  const store::FileDeclaration* original = file.threadOrigin != nullptr ? file.threadOrigin : &file;
  ViewRegistry& views = registry();
  std::lock_guard<std::mutex> lock(views.mutex);
  const auto found = views.views.find(original);
  return found == views.views.end() ? nullptr : found->second;
}

}  // namespace qv
