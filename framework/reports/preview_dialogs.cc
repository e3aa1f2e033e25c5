// The preview's three dialogs: the page to jump to, the pages to print and the grid.
#include <algorithm>
#include <functional>

#include "framework/reports/preview_resources.h"
#include "framework/reports/preview_window.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

namespace {

// Reads the whole number an entry starts with, skipping blanks in front and stopping at the first
// character that is no digit: "12a" gives 12. The result 0 stands for no number; as the callers
// refuse values below 1, empty text, a minus sign and a typed 0 all end the same way.
int numberIn(int control) {
  std::string text = tk::getProperty(control, tk::kPropText);
  long long v = 0;
  bool any = false;
  for (char c : text) {
    if (c == ' ' && !any) continue;
    if (c < '0' || c > '9') break;
    any = true;
    // Capped after each digit, so the value fits an int however many digits are typed.
    v = std::min<long long>(v * 10 + (c - '0'), 1000000);
  }
  return any ? static_cast<int>(v) : 0;
}

// Runs a dialog's loop; `onAccepted` gets each accepted control and returns true to close
// the dialog. Closing it any other way counts as Cancel.
void runDialog(const std::function<bool(int)>& onAccepted) {
  tk::EventLoop loop;
  // Acceptance only posts the close event; the loop runs on until next returns 0, and by then
  // onAccepted has stored its results.
  for (int event; (event = loop.next()) != 0;) {
    if (event == tk::kEventAccepted && onAccepted(tk::accepted())) tk::post(tk::kEventCloseWindow);
  }
}

constexpr std::size_t kPageListLimit = 255;

}  // namespace

// Returns true only when OK was given a page in range that differs from the current one.
// CURRENTPAGE is not touched in any other case.
bool PreviewWindow::askPageNumber() {
  registerPreviewResources();
  if (tk::openStructure(kPreviewModule, kPageNumberWindow) != tk::kOk) return false;
  tk::setPropertyInt(2, tk::kPropRangeLow, 1);
  // With no pages the range is 1 to 1 and does not run backwards.
  tk::setPropertyInt(2, tk::kPropRangeHigh, std::max(1, pageCount()));
  tk::setProperty(2, tk::kPropText, std::to_string(CURRENTPAGE));
  bool changed = false;
  runDialog([&](int control) {
    if (control == 3) {
      int page = numberIn(2);
      if (page < 1 || page > pageCount()) {
        tk::select(2);  // outside the range: the entry gets the focus again
        return false;
      }
      // Compared before CURRENTPAGE is overwritten; in the other order the result would be false
      // every time.
      changed = page != CURRENTPAGE;
      CURRENTPAGE = page;
      return true;
    }
    return control == 4;
  });
  return changed;
}

bool PreviewWindow::askPagesToPrint() {
  registerPreviewResources();
  tk::WindowId id = 0;
  if (tk::openStructure(kPreviewModule, kPagesToPrintWindow, &id) != tk::kOk) return false;
  if (INIMGR) (void)INIMGR->restoreWindow(kPagesToPrintSection, id);
  // Kept because button 5 overwrites PAGESTOPRINT while the dialog is still open; every way out
  // but OK puts this text back.
  const std::string opened = PAGESTOPRINT;
  tk::setProperty(2, tk::kPropText, PAGESTOPRINT);
  bool accepted = false;
  runDialog([&](int control) {
    switch (control) {
      case 3: {
        std::string text = tk::getProperty(2, tk::kPropText);
        // A longer text is cut to the limit, not refused.
        if (text.size() > kPageListLimit) text.resize(kPageListLimit);
        PAGESTOPRINT = text;
        accepted = true;
        if (INIMGR) (void)INIMGR->saveWindow(kPagesToPrintSection, id);
        return true;
      }
      case 4:
        PAGESTOPRINT = opened;
        if (INIMGR) (void)INIMGR->saveWindow(kPagesToPrintSection, id);
        return true;
      case 5:
        setDefaultPages();
        tk::setProperty(2, tk::kPropText, PAGESTOPRINT);
        tk::select(2);
        return false;
      default:
        return false;
    }
  });
  // Covers a window closed without either button, where neither case 3 nor case 4 ran.
  if (!accepted) PAGESTOPRINT = opened;
  return accepted;
}

void PreviewWindow::askGrid() {
  registerPreviewResources();
  if (tk::openStructure(kPreviewModule, kGridWindow) != tk::kOk) return;
  tk::setProperty(2, tk::kPropText, std::to_string(PAGESACROSS));
  tk::setProperty(4, tk::kPropText, std::to_string(PAGESDOWN));
  runDialog([&](int control) {
    if (control == 5) {
      // The tests against 10 come before the product, so across * down is formed from small
      // numbers only and cannot overflow.
      int across = numberIn(2), down = numberIn(4);
      // Refused while the grid holds more cells than there are pages.
      if (across < 1 || down < 1 || across > 10 || down > 10 || across * down > pageCount()) {
        tk::beep(0);
        tk::select(2);
        return false;
      }
      PAGESACROSS = static_cast<uint16_t>(across);
      PAGESDOWN = static_cast<uint16_t>(down);
      return true;
    }
    return control == 6;
  });
}

}  // namespace qv::framework
