#pragma once
// What a window procedure asks of each list it shows. The record browser implements it
// beside its view controller; tearDown and refreshRange have the view controller's
// signatures, so one override in the browser serves both bases. A drop-down file list is
// served through the same interface, its reset being reapplyOrder.

namespace qv::framework {

class BrowseList {
 public:
  // The list's end: closes its view and drops what it holds.
  virtual void tearDown() = 0;
  // True when a value the list's range follows has changed since the last refresh.
  virtual bool refreshRange() = 0;
  // Offered every event of the window, after the procedure's own handlers.
  virtual void handleListEvent() = 0;
  // Reloads the list in its current order; force reloads even when nothing changed.
  virtual void reapplyOrder(bool force) = 0;
  // Brings the list's buttons, thumb and selection up to date with its rows.
  virtual void updateControls() = 0;
  // Makes the list control report the keys the list handles (alert keys).
  virtual void registerListKeys() = 0;
  // Re-reads the list's current row into the record buffer.
  virtual void readCurrentRow() = 0;
  // The window was started to let the user pick a record (set when the list is added).
  virtual void setSelecting(bool selecting) = 0;

 protected:
  ~BrowseList() = default;
};

}  // namespace qv::framework
