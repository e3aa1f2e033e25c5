// The print preview: the report's pages one at a time or as a grid, at a chosen zoom, with
// a question before they go to the printer.
#include <algorithm>
#include <string>
#include <vector>

#include "apps/orvik/preview_texts.h"
#include "apps/orvik/procedures.h"
#include "apps/orvik/resources.h"
#include "toolkit/toolkit.h"

namespace qv::orvik {
namespace {

// A whole number typed into an entry or spin.
class NumberBinding : public tk::UseBinding {
 public:
  // The number is not owned and must outlive the binding.
  explicit NumberBinding(int* value) : value_(value) {}
  std::string format() override { return std::to_string(*value_); }
  // The number is stored only when the whole text is valid, so a refused text leaves the old
  // value. Spaces are skipped wherever they stand: "1 2" gives 12, while an empty or blank text is
  // refused.
  bool deformat(std::string_view text) override {
    int n = 0;
    bool digits = false;
    for (char c : text) {
      if (c == ' ') continue;
      if (c < '0' || c > '9') return false;
      digits = true;
      n = n * 10 + (c - '0');
      // Tested after each digit, so n never passes 999999 and cannot overflow.
      if (n > 99999) return false;
    }
    if (digits) *value_ = n;
    return digits;
  }

 private:
  int* value_;
};

constexpr int kTop = 34;   // dialog units above the pages: buttons and the page number
// Space between grid cells and around the outer edge, in the same units as kTop.
constexpr int kGap = 3;

class ClassicPreview {
 public:
  // The page list is used in place and must outlive the preview.
  explicit ClassicPreview(std::vector<std::string>& pages) : pages_(pages) {}
  bool run();

 private:
  int pageCount() const { return static_cast<int>(pages_.size()); }
  // Without a zoom the pages are fitted into across_ by down_ cells. The starting grid of 1 by 1
  // shows one whole page.
  bool gridMode() const { return zoom_ == kZoomNone; }
  void layout();
  void removeImages();
  void placeImage(int number, const std::string& file, int x, int y, int width, int height);
  void texts();
  void goTo(int page);
  void chooseZoom(int x, int y);
  bool askPageNumber();
  void askGrid();
  void ask();

  std::vector<std::string>& pages_;
  // Pages count from 1. The page entry is bound to this field and writes it directly.
  int current_ = 1;
  // The page in the grid's top left cell. goTo() keeps current_ within the cells that start here.
  int first_ = 1;
  int across_ = 1;
  int down_ = 1;
  int zoom_ = kZoomNone;
  bool print_ = false;
  // Control numbers of the images now in the window, kept so that the next layout can destroy
  // them.
  std::vector<int> images_;
  // Client size at the last layout, compared when the window is sized. No real size equals -1, so
  // the first comparison always differs.
  int width_ = -1;
  int height_ = -1;
};

void ClassicPreview::removeImages() {
  for (int number : images_) tk::destroyControl(number);
  images_.clear();
}

void ClassicPreview::placeImage(int number, const std::string& file, int x, int y, int width, int height) {
  // A control that cannot be created is left out of images_, and its page is simply not shown.
  if (tk::createControl(number, tk::kTypeImage) == 0) return;
  images_.push_back(number);
  tk::setProperty(number, tk::kPropText, file);
  tk::setPosition(number, x, y, std::max(width, 1), std::max(height, 1));
}

// Rebuilds all page images from the current fields, then refreshes the texts and buttons. Each
// change of page, zoom, grid or window size ends here.
void ClassicPreview::layout() {
  width_ = tk::getPropertyInt(0, tk::kPropClientWidth);
  height_ = tk::getPropertyInt(0, tk::kPropClientHeight);
  // Moves are deferred until the "0" below. Nothing in between returns, so the setting is always
  // put back.
  tk::setSystemProperty(tk::kPropDeferMove, "1");
  removeImages();
  const int width = tk::getPropertyInt(0, tk::kPropClientWidth);
  const int height = tk::getPropertyInt(0, tk::kPropClientHeight) - kTop;
  // Letter pages: 11 inches high for 8.5 wide.
  const double aspect = 11.0 / 8.5;
  if (gridMode()) {
    // One gap goes before each column and one after the last: a width of 400 with 3 columns gives
    // (400 - 12) / 3 = 129.
    const int cellWidth = std::max(1, (width - (across_ * kGap + kGap)) / across_);
    const int cellHeight = std::max(1, (height - (down_ * kGap + kGap)) / down_);
    for (int row = 0; row < down_; ++row) {
      for (int column = 0; column < across_; ++column) {
        // Pages run left to right, then down: from first_ 4 with 3 across, row 1 and column 2 hold
        // page 4 + 3 + 2 = 9.
        const int page = first_ + row * across_ + column;
        if (page > pageCount()) break;
        // The page takes the cell's full width unless that makes it too high. In a cell 129 wide
        // and 100 high, the height would be 166, so it becomes 100 and the width 77.
        int w = cellWidth;
        int h = static_cast<int>(w * aspect);
        if (h > cellHeight) {
          h = cellHeight;
          w = static_cast<int>(h / aspect);
        }
        // Gives each page its own odd control number: page 1 gets 501, page 2 gets 503.
        placeImage(2 * page + 499, pages_[static_cast<size_t>(page - 1)], kGap + column * (cellWidth + kGap),
                   kTop + kGap + row * (cellHeight + kGap), w, h);
      }
    }
  } else {
    // Page width zoom keeps this value, the client width less a gap on each side.
    int w = width - 2 * kGap;
    if (zoom_ != kZoomPageWidth) {
      // The page's natural size on the screen: 8.5 inches at 96 pixels each.
      const tk::FontMetrics m = tk::installedView() ? tk::installedView()->metrics("MS Sans Serif", 8) : tk::FontMetrics{};
      // Pixels are turned into dialog units: at 1.5 pixels per unit and 50 percent, 816 / 1.5 * 50
      // / 100 = 272.
      w = static_cast<int>(8.5 * 96 / m.pixelsPerDluX * zoomPercent(zoom_) / 100);
    }
    placeImage(preview::kSingleImage, pages_[static_cast<size_t>(current_ - 1)], kGap, kTop + kGap, w,
               static_cast<int>(w * aspect));
  }
  tk::setSystemProperty(tk::kPropDeferMove, "0");
  texts();
}

void ClassicPreview::texts() {
  // The last grid may be partly empty: with 10 pages, first_ 7 and 3 by 2 cells, 7 + 6 - 1 = 12 is
  // cut to 10.
  const int shownLast = gridMode() ? std::min(pageCount(), first_ + across_ * down_ - 1) : current_;
  const int shownFirst = gridMode() ? first_ : current_;
  tk::setProperty(0, tk::kPropStatusText, pageStatusText(shownFirst, shownLast, pageCount()), 2);
  tk::setProperty(0, tk::kPropStatusText, zoomStatusText(zoom_), 3);
  // The buttons follow current_, not the range shown, so in a grid they step by one page and the
  // grid moves only when current_ leaves it.
  if (current_ <= 1) {
    tk::disable(preview::kPrevious);
  } else {
    tk::enable(preview::kPrevious);
  }
  if (current_ >= pageCount()) {
    tk::disable(preview::kNext);
  } else {
    tk::enable(preview::kNext);
  }
  if (pageCount() <= 1) {
    tk::disable(preview::kJump);
    tk::disable(preview::kPage);
  } else {
    tk::enable(preview::kJump);
    tk::enable(preview::kPage);
  }
  if (gridMode() && pageCount() > 1) {
    tk::enable(preview::kGrid);
  } else {
    tk::disable(preview::kGrid);
  }
  // The entry is bound to current_ but shows a new value only when displayed again.
  tk::display(preview::kPage);
}

void ClassicPreview::goTo(int page) {
  // The clamp needs at least one page, which run() makes sure of.
  current_ = std::clamp(page, 1, pageCount());
  const int cells = across_ * down_;
  if (current_ < first_ || current_ >= first_ + cells) {
    // Starts the grid at the new page, then moves it back while cells would stay empty. With 10
    // pages and 4 cells, going to page 10 moves first_ from 10 to 7, showing 7 to 10.
    first_ = current_;
    while (first_ > 1 && pageCount() - first_ + 1 < cells) --first_;
  }
  layout();
}

void ClassicPreview::chooseZoom(int x, int y) {
  const int chosen = tk::popup(zoomPopupText(zoom_), x, y);
  // Zero means that nothing was picked. Other answers are used directly as zoom values, so the
  // popup's item order must match the zoom constants.
  if (chosen == 0 || chosen == zoom_) return;
  zoom_ = chosen;
  // Back in the grid, the page viewed last takes the top left cell.
  if (gridMode()) first_ = current_;
  goTo(current_);
}

// Edits a copy, so Cancel leaves current_ alone. Returns true only for a different page, and the
// caller then does the layout through goTo().
bool ClassicPreview::askPageNumber() {
  int page = current_;
  NumberBinding binding(&page);
  if (tk::openStructure(kModule, "ClassicJump") != tk::kOk) return false;
  tk::setProperty(dialogs::kPrompt, tk::kPropText, pageEntryPrompt(pageCount()));
  tk::bindUse(dialogs::kEntry, &binding);
  tk::display();
  bool changed = false;
  tk::EventLoop loop;
  for (int event = loop.next(); event != 0; event = loop.next()) {
    if (event == tk::kEventOpenWindow) tk::select(dialogs::kEntry);
    if (event == tk::kEventRejected) {
      tk::beep();
      tk::select(dialogs::kEntry);
    }
    if (event != tk::kEventAccepted) continue;
    if (tk::accepted() == dialogs::kOk) {
      // update() brings the typed text into page through the binding, so it must run before the
      // range is tested. On failure the dialog stays open.
      if (!tk::update(dialogs::kEntry) || page < 1 || page > pageCount()) {
        tk::beep();
        tk::select(dialogs::kEntry);
        continue;
      }
      changed = page != current_;
      tk::post(tk::kEventCloseWindow);
    } else if (tk::accepted() == dialogs::kCancel) {
      tk::post(tk::kEventCloseWindow);
    }
  }
  if (changed) current_ = page;
  return changed;
}

void ClassicPreview::askGrid() {
  // Copies again, taken over only after OK. With 10 pages, 3 by 3 is accepted and 4 by 3 is
  // refused.
  int across = across_;
  int down = down_;
  NumberBinding acrossBinding(&across);
  NumberBinding downBinding(&down);
  if (tk::openStructure(kModule, "ClassicGrid") != tk::kOk) return;
  tk::bindUse(dialogs::kEntry, &acrossBinding);
  tk::bindUse(dialogs::kSecondEntry, &downBinding);
  tk::display();
  bool accepted = false;
  tk::EventLoop loop;
  for (int event = loop.next(); event != 0; event = loop.next()) {
    if (event == tk::kEventOpenWindow) tk::select(dialogs::kEntry);
    if (event != tk::kEventAccepted) continue;
    if (tk::accepted() == dialogs::kOk) {
      // The grid may not hold more cells than there are pages.
      if (!tk::update() || across < 1 || down < 1 || across * down > pageCount()) {
        tk::beep();
        tk::select(dialogs::kEntry);
        continue;
      }
      accepted = true;
      tk::post(tk::kEventCloseWindow);
    } else if (tk::accepted() == dialogs::kCancel) {
      tk::post(tk::kEventCloseWindow);
    }
  }
  if (!accepted) return;
  across_ = across;
  down_ = down;
  // A new grid starts over at page 1, so first_ and current_ agree again.
  current_ = 1;
  first_ = 1;
  layout();
}

// No is the default button, so printing takes a deliberate Yes, which also closes the preview.
void ClassicPreview::ask() {
  const int answer = tk::message(kPrintQuestion, kPrintQuestionTitle, tk::kIconQuestion, tk::kButtonYes | tk::kButtonNo,
                                 tk::kButtonNo);
  if (answer != tk::kButtonYes) return;
  print_ = true;
  tk::post(tk::kEventCloseWindow);
}

// Returns true only after Yes to the print question. An empty list ends here, since layout() and
// goTo() index and clamp by the page count.
bool ClassicPreview::run() {
  if (pages_.empty()) return false;
  if (tk::openStructure(kModule, "ClassicPreview") != tk::kOk) return false;
  // Writes straight into current_, so the handlers below call goTo(current_) to bring the number
  // into range and redraw.
  NumberBinding pageBinding(&current_);
  tk::bindUse(preview::kPage, &pageBinding);
  tk::setPropertyInt(preview::kPage, tk::kPropRangeHigh, pageCount());
  tk::setProperty(preview::kPage, tk::kPropMessage, pageEntryPrompt(pageCount()));
  // Alerted on the window itself, so the keys do not depend on which control has the focus.
  tk::alert(0, tk::kKeyPageUp);
  tk::alert(0, tk::kKeyPageDown);
  tk::EventLoop loop;
  for (int event = loop.next(); event != 0; event = loop.next()) {
    switch (event) {
      case tk::kEventOpenWindow:
        layout();
        break;
      case tk::kEventSized: {
        // Only a change of the inner size moves the pages.
        const int w = tk::getPropertyInt(0, tk::kPropClientWidth);
        const int h = tk::getPropertyInt(0, tk::kPropClientHeight);
        if (w != width_ || h != height_) layout();
        break;
      }
      case tk::kEventAlertKey:
        if (tk::keyCode() == tk::kKeyPageUp && current_ > 1) goTo(current_ - 1);
        if (tk::keyCode() == tk::kKeyPageDown && current_ < pageCount()) goTo(current_ + 1);
        break;
      case tk::kEventNewSelection:
        // The spun value must reach current_ before goTo() reads it.
        if (tk::field() == preview::kPage && tk::update(preview::kPage)) goTo(current_);
        break;
      case tk::kEventAccepted:
        switch (tk::accepted()) {
          case preview::kPrint: ask(); break;
          case preview::kExit: tk::post(tk::kEventCloseWindow); break;
          case preview::kZoom: {
            tk::Box box;
            (void)tk::getPosition(preview::kZoom, &box);
            // Opens the popup at the lower left corner of the zoom button.
            chooseZoom(box.x, box.y + box.height);
            break;
          }
          // goTo() clamps, so a step past either end stays on the last valid page.
          case preview::kPrevious: goTo(current_ - 1); break;
          case preview::kNext: goTo(current_ + 1); break;
          case preview::kJump:
            if (askPageNumber()) goTo(current_);
            break;
          case preview::kGrid: askGrid(); break;
          case preview::kPage: goTo(current_); break;
          default: break;
        }
        break;
      default:
        break;
    }
  }
  return print_;
}

}  // namespace

bool classicPreview(std::vector<std::string>& pages) {
  ClassicPreview preview(pages);
  return preview.run();
}

}  // namespace qv::orvik
