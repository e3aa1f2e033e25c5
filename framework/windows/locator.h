#pragma once
// Locators: turn what the user types on a list into a search value for the free key
// component of the list's sort order. The browser calls the operations below; a kind of
// locator replaces the ones it needs. This system has one kind, the JumpLocator, which
// jumps on a single typed character.
//
// Used only on the owning window's thread.

#include <cstdint>
#include <memory>

#include "runtime/values/value_ref.h"

namespace qv::framework {

class RecordBrowser;

class Locator {
 public:
  Locator() = default;
  virtual ~Locator() = default;
  Locator(const Locator&) = delete;
  Locator& operator=(const Locator&) = delete;

  // `field` is the order's first free key component, a field of the record buffer; the
  // locator keeps its own reference to it.
  void setUp(int32_t control, const ValueRef& field, bool noCase, RecordBrowser& browser);
  // The browser tells whether the list has rows each time it counts them.
  void enableLocator(bool on);

  // Virtual operations, in slot order.
  virtual void release();
  virtual void clearSearch() {}
  virtual void showSearch() {}
  virtual void registerSearchKeys(int32_t /*listControl*/) {}
  // True when the accepted control gave a new search value.
  virtual bool acceptSearch() { return false; }
  // True when the key just typed gave a new search value or moved the selection.
  virtual bool searchKey() { return false; }
  virtual void refreshSearch() { showSearch(); }

  // Fields, in stored order.
  RecordBrowser* VIEWMANAGER = nullptr;
  int32_t CONTROL = 0;
  std::unique_ptr<ValueRef> FREEELEMENT;
  uint8_t NOCASE = 0;
};

// Jumps on one typed character: the first record whose key starts at or after it; the
// same character again walks through the records with that initial one by one.
class JumpLocator : public Locator {
 public:
  // The list reports the letter and digit keys, with and without Shift, as alert keys.
  void registerSearchKeys(int32_t listControl) override;
  bool searchKey() override;
};

}  // namespace qv::framework
