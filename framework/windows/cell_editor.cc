#include "framework/windows/cell_editor.h"

#include "toolkit/picture_binding.h"

namespace qv::framework {

CellEditor::~CellEditor() = default;

void CellEditor::setUp(int32_t column, int32_t listControl, ValueRef& value) {
  LISTBOXFEQ = listControl;
  if (FEQ == 0) createEditControl();
  USEVAR = &value;
  const std::string picture = tk::getProperty(LISTBOXFEQ, tk::kPropColumnPicture, column);
  if (FEQ == 0) return;
  tk::setProperty(FEQ, tk::kPropText, picture);
  binding_ = std::make_unique<tk::PictureBinding>(USEVAR, picture);
  tk::bindUse(FEQ, binding_.get());
  tk::setPropertyInt(FEQ, tk::kPropReadOnly, READONLY);
  registerEditKeys();
}

void CellEditor::tearDown() {
  if (FEQ != 0) {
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

void EntryCellEditor::createEditControl() { FEQ = tk::createControl(0, tk::kTypeEntry); }

}  // namespace qv::framework
