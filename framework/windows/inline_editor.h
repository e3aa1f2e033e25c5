#pragma once
// Editing a list row in place, for a record browser without a form procedure: an edit
// control over one cell of the current row at a time, moved with the keyboard or the
// mouse, and at the end of the row the row is saved, abandoned or the user is asked.
// The editor is a window procedure that runs a nested event loop on the browser's own
// window; while it runs the window cannot be resized, maximized or iconized.
//
// Used only on the browser's thread.

#include <cstdint>
#include <vector>

#include "framework/data/field_pairs.h"
#include "framework/windows/cell_editor.h"
#include "framework/windows/record_browser.h"
#include "framework/windows/window_procedure.h"

namespace qv::framework {

// Bits of the browser's action bytes.
inline constexpr uint8_t kRowActionMask = 7;
inline constexpr uint8_t kRowActionSave = 1;
inline constexpr uint8_t kRowActionAbandon = 2;
inline constexpr uint8_t kActionNextRecord = 8;   // a finished row asks for the next record
inline constexpr uint8_t kActionKeepColumn = 16;  // arrows: the column stays across rows

// Where a new row goes (INSERT).
inline constexpr uint8_t kInsertAtCurrent = 9;
inline constexpr uint8_t kInsertAtEnd = 10;

// Codes of finishRowEdit.
enum FinishCode : int { FinishAsk = 0, FinishSave = 2, FinishAbandon = 4 };

class InlineEditor : public WindowProcedure {
 public:
  InlineEditor() = default;
  ~InlineEditor() override = default;

  int setUp() override;
  int tearDown() override;
  // The editor's loop shares the browser's window: ending it leaves the window open.
  void runEventLoop() override;
  int dispatchEvent() override;
  int onFieldEvent() override;
  int onNewSelection() override;

  // Own virtual operations, in slot order.
  virtual void closeCellEditor();
  virtual void prepareCellEditors();
  virtual bool cellEditable();
  virtual void openCellEditor();
  virtual void applyEditAction(int action);
  virtual void finishRowEdit(int code);
  virtual void onEditFocusLoss();

  // Fields, in stored order (after the window procedure's).
  uint8_t AGAIN = 0;
  uint8_t* ARROW = nullptr;
  int32_t COLUMN = 0;
  uint8_t* ENTER = nullptr;
  std::vector<EditColumn>* EQ = nullptr;
  FieldPairList* FIELDS = nullptr;
  uint8_t* FOCUSLOSS = nullptr;
  uint8_t INSERT = 0;
  int32_t LISTCONTROL = 0;
  uint8_t LASTCOLUMN = 0;
  int32_t REPOST = 0;
  int32_t REPOSTFIELD = 0;
  uint8_t REQ = 0;
  uint8_t SEEKFORWARD = 0;
  uint8_t* TAB = nullptr;
  RecordBrowser* BC = nullptr;

 private:
  EditColumn* entryFor(int32_t column);
  void placeOverCell(int32_t control);
  void seekEditableColumn();
  // The finish code a row action byte asks for; Tab asks where the others save.
  int finishCodeOf(const uint8_t* action, bool zeroAsks) const;
  void requestNavigation(int32_t code);
  bool columnExists(int32_t column) const;
};

}  // namespace qv::framework
