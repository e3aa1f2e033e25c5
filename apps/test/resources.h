#pragma once
// The window structures and report layouts of the program, one module per procedure:
//   test$TEST001  Main               P1$APPFRAME
//   test$TEST002  Browsetest         P1$QUICKWINDOW
//   test$TEST003  PrintTEST:Keyname  P1$PROGRESSWINDOW, P1$REPORT
//   test$TEST004  Browsepli          P1$QUICKWINDOW
//   test$TEST005  PrintPLI:Keynazwy  P1$PROGRESSWINDOW, P1$REPORT
//   test$TEST006  Updatetest         P1$QUICKWINDOW
//   test$TEST007  Updatepli          P1$QUICKWINDOW
// Sizes are dialog units (reports: thousandths of an inch); the toolkit maps them to pixels.

#include <string_view>

namespace qv::testapp {

inline constexpr const char* kMainModule = "test$TEST001";
inline constexpr const char* kBrowseTestModule = "test$TEST002";
inline constexpr const char* kPrintTestModule = "test$TEST003";
inline constexpr const char* kBrowsePliModule = "test$TEST004";
inline constexpr const char* kPrintPliModule = "test$TEST005";
inline constexpr const char* kUpdateTestModule = "test$TEST006";
inline constexpr const char* kUpdatePliModule = "test$TEST007";

inline constexpr const char* kFrameWindow = "P1$APPFRAME";
inline constexpr const char* kQuickWindow = "P1$QUICKWINDOW";
inline constexpr const char* kProgressWindow = "P1$PROGRESSWINDOW";
inline constexpr const char* kReportLayout = "P1$REPORT";

// The module texts (UTF-8), each defined in its own file.
extern const std::string_view kMainModuleText;
extern const std::string_view kBrowseTestModuleText;
extern const std::string_view kPrintTestModuleText;
extern const std::string_view kBrowsePliModuleText;
extern const std::string_view kPrintPliModuleText;
extern const std::string_view kUpdateTestModuleText;
extern const std::string_view kUpdatePliModuleText;

// Registers the seven modules with the toolkit. Safe to call more than once.
void registerResources();

}  // namespace qv::testapp
