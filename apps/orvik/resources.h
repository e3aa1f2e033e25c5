// The program's window structures and report layouts, registered as one module.
#pragma once

namespace qv::orvik {

// Registers the module text (once; later calls do nothing).
void registerResources();

// Control numbers of the windows.
namespace frame {
constexpr int kBrowseTest = -9;
constexpr int kBrowsePli = -10;
constexpr int kReportTest = -12;
constexpr int kReportPli = -13;
}  // namespace frame

namespace list {
constexpr int kList = 1;
constexpr int kInsert = 2;
constexpr int kChange = 3;
constexpr int kDelete = 4;
constexpr int kSheet = 5;
constexpr int kTab = 6;
constexpr int kClose = 7;
constexpr int kHelp = 8;
}  // namespace list

namespace form {
constexpr int kSheet = 1;
constexpr int kTab = 2;
// Field i (0-based) has its prompt at kFirstPrompt + 2i and its entry one after.
constexpr int kFirstPrompt = 3;
constexpr int entry(int field) { return kFirstPrompt + 2 * field + 1; }
// OK, Cancel and Help follow the fields.
constexpr int ok(int fields) { return kFirstPrompt + 2 * fields; }
constexpr int cancel(int fields) { return ok(fields) + 1; }
constexpr int help(int fields) { return ok(fields) + 2; }
}  // namespace form

namespace progress {
constexpr int kBar = 1;
constexpr int kUserText = 2;
constexpr int kPercent = 3;
constexpr int kCancel = 4;
}  // namespace progress

namespace report {
constexpr int kDetail = 1;
}  // namespace report

namespace preview {
constexpr int kPrint = 1;
constexpr int kZoom = 2;
constexpr int kPrevious = 3;
constexpr int kNext = 4;
constexpr int kJump = 5;
constexpr int kGrid = 6;
constexpr int kExit = 7;
constexpr int kPagePrompt = 8;
constexpr int kPage = 9;
// Page images: the single page is 501; page n of the grid 2n + 499.
constexpr int kSingleImage = 501;
}  // namespace preview

namespace dialogs {
constexpr int kPrompt = 1;
constexpr int kEntry = 2;
constexpr int kSecondPrompt = 3;
constexpr int kSecondEntry = 4;
constexpr int kOk = 5;
constexpr int kCancel = 6;
}  // namespace dialogs

}  // namespace qv::orvik
