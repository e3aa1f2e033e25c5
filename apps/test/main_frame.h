#pragma once
// Main: the application frame "Aplikacja" and its menu. Items -9, -10, -12 and -13 start
// the lists and reports, each on a new thread; every other item is a standard action the
// toolkit carries out itself. Main returns when the frame has closed, which the toolkit
// allows only after every child window has closed.

namespace qv::testapp {

// Menu items Main handles itself.
inline constexpr int kMenuBrowseTest = -9;
inline constexpr int kMenuBrowsePli = -10;
inline constexpr int kMenuPrintTest = -12;
inline constexpr int kMenuPrintPli = -13;

// The stack each procedure started from the menu asks for (the platform gives at least
// its own minimum).
inline constexpr int kProcedureStack = 50000;

void runMain();

}  // namespace qv::testapp
