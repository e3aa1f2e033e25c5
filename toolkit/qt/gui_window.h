// The widgets of one window on the GUI thread.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>

#include "toolkit/control_delta.h"
#include "toolkit/qt/control_adapter.h"
#include "toolkit/toolkit.h"

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QMdiSubWindow;
class QStatusBar;
class QTimer;
class QWidget;

namespace qv::tk::qt {

class GuiHost;
class MenuPart;

class GuiWindow : public QObject, public ControlContext {
 public:
  GuiWindow(GuiHost* host, const WindowState& state, const FontMetrics& metrics);
  ~GuiWindow() override;

  void update(const WindowState& state);
  // What the program changed between two waits, painted once.
  void applyBatch(const ViewBatch& batch);
  // The program took the window's Sized and left the window as it was.
  void programAnswered() { paintAgain(); }
  void destroyControl(int number);
  void focusControl(int number);
  // Really closes: the close box only asks the program.
  void close();
  // A box of the window's thread is on show: the window takes no input (the frame keeps
  // its MDI area, where other threads' windows live, and loses only its menus).
  void setBlocked(bool blocked);
  bool blocked() const { return blocked_; }

  QWidget* outer() const { return outer_; }
  // The widget that takes a control's keys (keys) or mouse clicks (mouse): for lists the
  // table or its viewport. Tests send it synthetic input.
  QWidget* inputWidget(int control, bool mouse);
  // Centre of a shown row (0-based) of a list, in the viewport's coordinates.
  bool listRowPoint(int control, int shownRow, int* x, int* y);
  QWidget* canvas() const { return canvas_; }
  // What a control shows now (nullptr: no such control), its widget and menu action.
  const ControlState* shownControl(int number);
  QWidget* widgetOf(int number);
  QAction* actionOf(int number);
  // The window with its controls, as shown.
  WindowState shownWindow();
  // The control whose widget has the keyboard focus, 0 for none.
  int focusedControl() const;
  // Batches applied so far (each one repaint).
  int batchesApplied() const { return batches_; }
  const WindowState& state() const { return state_; }
  int toPxX(int dlu) const;
  int toPxY(int dlu) const;

  // ControlContext
  void postToProgram(Input in) override;
  int pxX(int dlu) const override { return toPxX(dlu); }
  int pxY(int dlu) const override { return toPxY(dlu); }
  const FontMetrics& windowMetrics() const override { return metrics_; }
  QPoint dialogUnits(QWidget* from, QPoint at) const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Item {
    ControlState state;
    QPointer<QWidget> widget;
    std::unique_ptr<MenuPart> menuPart;  // menus and menu items
    std::unique_ptr<ControlAdapter> adapter;  // none for menus and tabs
    bool declared = false;  // in the window's structure, not made at run time
  };

  void updateControl(const ControlDelta& delta);
  void build(const ControlState& c);
  void apply(Item& item);
  void applyTab(Item& item);
  void applyMenu(Item& item);
  void placeMenus();
  void refreshVisibility();
  // The edit controls of lists edited in place stand over their cells.
  void placeCellEditors();
  void refreshNames();
  void applyStatus();
  // The window's own status bar along the canvas's foot; menus and status stay on top
  // of controls that reach under them (a zoomed page).
  void placeBars();
  // A user's resize is reported as Sized and the canvas paints only once the program has
  // answered it (its next batch, or word that it waits again), or after kHoldMs at the
  // latest: a program that lays its controls out anew shows the new layout only, and
  // never the old one stretched first.
  void holdPaint();
  void paintAgain();
  bool onKey(int control, QEvent* event);
  void post(int kind, int control);
  void postMouse(int kind, int control, QObject* watched, QEvent* event);
  void postInput(Input in);
  int controlOf(QObject* watched) const;
  Item* find(int number);

  GuiHost* host_;
  FontMetrics metrics_;
  bool keptHidden_ = false;  // the program keeps the window out of sight
  WindowState state_;
  std::vector<int> order_;  // control numbers in declaration order
  std::map<int, Item> items_;
  QWidget* outer_ = nullptr;
  QWidget* canvas_ = nullptr;
  QMdiSubWindow* sub_ = nullptr;
  QMenuBar* menuBar_ = nullptr;
  std::vector<QLabel*> zones_;
  QStatusBar* statusBar_ = nullptr;  // a window's own, below its inner area (not the frame's)
  int statusHeight_ = 0;
  bool closing_ = false;
  bool blocked_ = false;  // a box or modal window of its thread is on show
  int menuOffset_ = 0;
  const ControlDelta* delta_ = nullptr;  // the delta being applied
  int batches_ = 0;
  QTimer* holdTimer_ = nullptr;  // ends a held paint the program is slow to answer
  bool held_ = false;
};

// The virtual key code of a Qt key event (key + 256 Shift + 512 Ctrl + 1024 Alt); 0 for
// keys without one.
int keyCodeOf(int qtKey, int qtModifiers);

}  // namespace qv::tk::qt
