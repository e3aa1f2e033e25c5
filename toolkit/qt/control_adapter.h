// One adapter per kind of control builds its widget, shows the control's state on it and
// turns what the user does there into input for the program. GuiWindow keeps what all
// controls share (place, size, tip, availability, focus, alert keys) and asks the adapter
// of the control's kind for the rest.
#pragma once

#include <memory>

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>

#include "toolkit/control_delta.h"
#include "toolkit/toolkit.h"

class QEvent;
class QWidget;

namespace qv::tk::qt {

// What an adapter needs of the window it sits in.
class ControlContext {
 public:
  virtual ~ControlContext() = default;
  // Queues input for the program (the window is filled in).
  virtual void postToProgram(Input in) = 0;
  virtual int pxX(int dlu) const = 0;
  virtual int pxY(int dlu) const = 0;
  virtual const FontMetrics& windowMetrics() const = 0;
  // A point of a widget in the window's dialog units.
  virtual QPoint dialogUnits(QWidget* from, QPoint at) const = 0;
};

class ControlAdapter {
 public:
  ControlAdapter(ControlContext* context, int number) : context_(context), number_(number) {}
  virtual ~ControlAdapter() = default;
  ControlAdapter(const ControlAdapter&) = delete;
  ControlAdapter& operator=(const ControlAdapter&) = delete;

  // Makes the widget on `parent`.
  virtual QWidget* build(QWidget* parent, const ControlState& state) = 0;
  // Shows `state`; `delta` says what changed (nullptr: show all of it). Sets *size to
  // the size the control takes when its box gives none (a zero side: the box's).
  virtual void show(const ControlState& state, const ControlDelta* delta, QSize* size) = 0;
  // The widget that takes the control's keys, and the one its mouse clicks land on.
  virtual QWidget* keyWidget() const { return widget_; }
  virtual QWidget* mouseWidget() const { return widget_; }
  // An event on one of the control's widgets; true when the adapter used it up.
  virtual bool filter(QObject*, QEvent*, ControlState*) { return false; }
  // A key pressed on the control (a virtual key code); true when the adapter turned it
  // into input of its own (a list's navigation).
  virtual bool key(int, Input*, ControlState*) { return false; }
  // Centre of a row on show (lists), in mouseWidget's coordinates.
  virtual bool rowPoint(int, QPoint*) const { return false; }
  // Where an edit control stands over a cell (row on show, column; 0-based), in
  // mouseWidget's coordinates (lists).
  virtual bool cellRect(int, int, QRect*) const { return false; }

  QWidget* widget() const { return widget_; }

 protected:
  // The context of the adapter's connections: a widget may outlive its adapter (it is
  // deleted later), and what it reports then goes nowhere.
  QObject* guard() { return &guard_; }

  ControlContext* context_;
  int number_;
  QWidget* widget_ = nullptr;

 private:
  QObject guard_;
};

// The adapter of a control type: every type with a widget has one (menus and tabs have
// none; the window places them).
std::unique_ptr<ControlAdapter> makeAdapter(int type, ControlContext* context, int number);

// The adapters, one per kind (each in its own file).
std::unique_ptr<ControlAdapter> makeEntryAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeComboAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeButtonAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeCheckAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeSpinAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeListAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeSheetAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeProgressAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeImageAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeFrameAdapter(ControlContext* context, int number);
std::unique_ptr<ControlAdapter> makeLabelAdapter(ControlContext* context, int number);

// Shared by adapters.
QString qtText(const std::string& utf8);
QString colorName(int bgr);  // 0xBBGGRR as "#rrggbb"

}  // namespace qv::tk::qt
