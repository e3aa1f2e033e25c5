// The application style: the desktop's own, except that the icons of the overflow buttons
// of menu and tool bars are read when a button is first drawn. Every menu bar makes such a
// button when it is built, and reading its picture then loads every image format plugin
// of the system (and their libraries), a good part of a program's start-up, for a button
// that is seldom seen.
#pragma once

#include <QProxyStyle>

namespace qv::tk::qt {

class DeferredIconStyle : public QProxyStyle {
 public:
  // Wraps the style the application would use by itself (by its key, so that the
  // application's own style object is not taken over).
  explicit DeferredIconStyle(const QString& baseKey);

  QIcon standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const override;
};

// Makes DeferredIconStyle the application's style, around the style it has (GUI thread,
// once a QApplication exists). Calling it again changes nothing.
void installDeferredIconStyle();

}  // namespace qv::tk::qt
