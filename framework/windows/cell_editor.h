#pragma once
// The editor of one list column while a row is edited in place: an edit control laid
// over the cell, bound to the list queue's column. EntryCellEditor, the plain kind,
// edits through an entry control.

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/values/value_ref.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

// Actions of the keys an edit control reports.
enum EditAction : int {
  EditNone = 0,
  EditNextCell = 1,
  EditPreviousCell = 2,
  EditEnter = 3,
  EditEscape = 4,
  EditDown = 5,
  EditUp = 6,
};

// A list column's picture as its format text gives it ("@s30@" is the picture "@s30").
std::string columnPicture(int32_t listControl, int32_t column);

class CellEditor {
 public:
  CellEditor() = default;
  virtual ~CellEditor();
  CellEditor(const CellEditor&) = delete;
  CellEditor& operator=(const CellEditor&) = delete;

  // Virtual operations, in slot order.
  virtual void createEditControl() = 0;
  virtual void setUp(int32_t column, int32_t listControl, ValueRef& value);
  virtual void tearDown();
  virtual void registerEditKeys();
  virtual void makeReadOnly(bool on);
  virtual int editActionFor(int event);

  // Fields, in stored order.
  int32_t FEQ = 0;
  ValueRef* USEVAR = nullptr;
  int32_t LISTBOXFEQ = 0;
  uint8_t READONLY = 0;

 private:
  std::unique_ptr<tk::UseBinding> binding_;
};

class EntryCellEditor : public CellEditor {
 public:
  void createEditControl() override;
};

}  // namespace qv::framework
