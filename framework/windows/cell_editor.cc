/*
 * Runs the edit control laid over a list cell and maps its keys to actions. setUp creates the
 * control if there is none, binds it to the caller's value and registers the alert keys;
 * editActionFor later turns those same keys into EditAction codes. tearDown drops control and
 * binding, after which setUp can start afresh.
 */
#include "framework/windows/cell_editor.h"

#include "toolkit/picture_binding.h"

namespace qv::framework {

std::string columnPicture(int32_t listControl, int32_t column) {
  std::string picture = tk::getProperty(listControl, tk::kPropColumnPicture, column);
  // A lone "@" is kept; a longer text loses its closing one.
  if (picture.size() > 1 && picture.back() == '@') picture.pop_back();
  return picture;
}

CellEditor::~CellEditor() = default;

void CellEditor::setUp(int32_t column, int32_t listControl, ValueRef& value) {
  LISTBOXFEQ = listControl;
  if (FEQ == 0) createEditControl();
  // Just the address is kept, so the value must live until tearDown or the next setUp.
  USEVAR = &value;
  if (FEQ == 0) return;
  // The entry shows and takes the value through the column's own picture.
  binding_ = std::make_unique<tk::PictureBinding>(USEVAR, columnPicture(LISTBOXFEQ, column));
  tk::bindUse(FEQ, binding_.get());
  tk::display(FEQ);
  // Applies a makeReadOnly call made before the control existed.
  tk::setPropertyInt(FEQ, tk::kPropReadOnly, READONLY);
  registerEditKeys();
}

void CellEditor::tearDown() {
  if (FEQ != 0) {
    // The control lets go of the binding before binding_ is freed below.
    tk::bindUse(FEQ, nullptr);
    tk::destroyControl(FEQ);
    FEQ = 0;
  }
  binding_.reset();
  USEVAR = nullptr;
}

void CellEditor::registerEditKeys() {
  const int keys[] = {tk::kKeyTab, tk::kKeyTab + tk::kKeyShift, tk::kKeyEnter, tk::kKeyEscape, tk::kKeyDown,
                      tk::kKeyUp};
  // Alert slots count from 1, the array from 0.
  for (int slot = 1; slot <= 6; ++slot) tk::setPropertyInt(FEQ, tk::kPropAlert, keys[slot - 1], slot);
}

void CellEditor::makeReadOnly(bool on) {
  READONLY = on ? 1 : 0;
  if (FEQ != 0) tk::setPropertyInt(FEQ, tk::kPropReadOnly, READONLY);
}

int CellEditor::editActionFor(int event) {
  if (event != tk::kEventAlertKey) return EditNone;
  switch (tk::keyCode()) {
    case tk::kKeyTab:
      return EditNextCell;
    case tk::kKeyTab + tk::kKeyShift:
      return EditPreviousCell;
    case tk::kKeyEnter:
      return EditEnter;
    case tk::kKeyEscape:
      return EditEscape;
    case tk::kKeyDown:
      return EditDown;
    case tk::kKeyUp:
      return EditUp;
    default:
      return EditNone;
  }
}

void EntryCellEditor::createEditControl() {
  FEQ = tk::createControl(0, tk::kTypeEntry);
  if (FEQ != 0) tk::hide(FEQ);  // shown over its cell when the cell is opened
}

}  // namespace qv::framework
