/*
 * Shows the page images of a report as a grid of thumbnails or one at a time at a zoom, and drops
 * the images that are not to be printed. setUpPreview must come first, as it supplies the image
 * list and the zoom choices; showPreview then opens the window and stays in its event loop until
 * it closes. Events change shared state, chiefly CURRENTPAGE, FIRSTPAGE, ZOOMINDEX and
 * PAGESTOPRINT, and layOut rebuilds the page controls from it. Page records are made on demand in
 * a linked chain and remember which point of the page was in view.
 */
#include "framework/reports/preview_window.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/reports/page_list.h"
#include "framework/reports/page_size.h"
#include "framework/reports/preview_resources.h"
#include "toolkit/image_scroll.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

namespace {

constexpr int kWhite = 0xFFFFFF;
constexpr int kGray = 0x808080;
// Red is the lowest byte of a colour, so 255 alone is pure red.
constexpr int kRed = 255;
constexpr int kBlack = 0;
// Choice i of the zoom list gets menu item 200 + i, so the first is 201. openWindow makes the
// items and onAccepted turns the number back into an index.
constexpr int kZoomItemBase = 200;
// Natural sizes are pixels at 100 dots per inch; a letter page when a file says nothing.
constexpr int kDefaultWidth = 850;
constexpr int kDefaultHeight = 1100;

std::string number(long long n) { return std::to_string(n); }

// The absolute value of the number a text starts with; 0 when it starts with none.
int absoluteNumber(const std::string& text) {
  size_t at = text.find_first_not_of(' ');
  if (at == std::string::npos) return 0;
  // One sign is skipped, so "-75" and "75" both give 75.
  if (text[at] == '-' || text[at] == '+') ++at;
  long long v = 0;
  bool any = false;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    any = true;
    // Held after each digit at the largest value a uint16_t takes, because USERPERCENTILE is
    // stored as one.
    v = std::min<long long>(v * 10 + (text[at] - '0'), 65535);
  }
  return any ? static_cast<int>(v) : 0;
}

}  // namespace

// ---- Set-up and tear-down ------------------------------------------------------------------

void PreviewWindow::setUpPreview(PageImageList* images) {
  (void)WindowProcedure::setUp();
  registerPreviewResources();
  // Only the pointer is kept: the list has to outlive the preview, and dropped pages lose their
  // names in the caller's own list.
  IMAGEQUEUE = images;
  ZOOMQUEUE = std::make_unique<std::vector<ZoomChoice>>(readZoomChoices());
  POPUP.clear();
  // Each text gets a minus in front, and a bar separates the entries: A and B give "-A|-B".
  for (size_t i = 0; i < ZOOMQUEUE->size(); ++i) POPUP += (i ? "|-" : "-") + (*ZOOMQUEUE)[i].MENUTEXT;
}

// Once DEAD is set, a further call releases nothing again. The preview's own data goes before the
// base class is torn down.
int PreviewWindow::tearDown() {
  if (DEAD) return kEventHandled;
  POPUP.clear();
  ZOOMQUEUE.reset();
  releasePages();
  return WindowProcedure::tearDown();
}

void PreviewWindow::setDefaultPages() { PAGESTOPRINT = allPages(pageCount()); }

// ---- Showing -----------------------------------------------------------------------------------

int PreviewWindow::showPreview(int zoom, int firstPage, int across, int down) {
  // Cleared first, so that a report without pages or a window that does not open counts as not
  // printed.
  PRINTOK = false;
  if (pageCount() == 0) return 0;
  // A zoom of 0 stands for the grid. Other values pass through as given, and openWindow looks for
  // them among the choices.
  INITZOOM = static_cast<int16_t>(zoom == 0 ? kZoomGrid : zoom);
  FIRSTPAGE = CURRENTPAGE = std::clamp(firstPage, 1, pageCount());
  PAGESACROSS = static_cast<uint16_t>(std::max(1, across));
  PAGESDOWN = static_cast<uint16_t>(std::max(1, down));
  setDefaultPages();
  tk::WindowId id = 0;
  if (tk::openStructure(kPreviewModule, kPreviewWindow, &id) != tk::kOk) return 0;
  PREVIEWWINDOW = id;
  if (MAXIMIZE) tk::setPropertyInt(0, tk::kPropMaximize, 1);
  tk::setWaitCursor(true);
  if (TRANSLATOR) TRANSLATOR->translateWindow();
  // While this bit is clear, dispatchEvent records the box of a size event but does not lay out
  // the pages.
  INITED &= static_cast<uint8_t>(~kInitedOpened);
  runEventLoop();
  // The window may be gone once the loop ends, so it is closed only while it is still the current
  // one.
  if (tk::currentWindow() == id) tk::closeWindow(id);
  PREVIEWWINDOW = 0;
  // Image files are deleted only after printing was confirmed and the window is finished with;
  // leaving without printing keeps them all.
  if (PRINTOK) dropUnlistedPages();
  return PRINTOK ? 1 : 0;
}

// Readies the opened window and ends with the first layout. The zoom has to be settled before
// that, because it decides between the grid and a single page.
void PreviewWindow::openWindow() {
  WindowProcedure::openWindow();
  // The first source that applies wins: a position or size that was set, then the box recorded at
  // an earlier size event, then the one INIMGR saved. When only position or only size is set, the
  // other stays as it is.
  if (WINDOWPOSSET || WINDOWSIZESET) {
    tk::setPosition(0, WINDOWPOSSET ? WINXPOS : tk::kKeep, WINDOWPOSSET ? WINYPOS : tk::kKeep,
                    WINDOWSIZESET ? WINWIDTH : tk::kKeep, WINDOWSIZESET ? WINHEIGHT : tk::kKeep);
  } else if (SAVESIZE.SET) {
    tk::setPosition(0, SAVESIZE.XPOS, SAVESIZE.YPOS, SAVESIZE.WIDTH, SAVESIZE.HEIGHT);
  } else if (INIMGR) {
    (void)INIMGR->restoreWindow(kPreviewSection);
  }
  (void)page(1);
  int pages = pageCount();
  // One page leaves nothing to turn to or arrange, so the controls from the page number to the
  // rows are switched off and the view menu is not enabled.
  if (pages == 1) {
    tk::disable(CURRENTPAGECONTROL, PAGESDOWNCONTROL);
  } else {
    tk::enable(VIEWMENU);
    tk::setPropertyInt(CURRENTPAGECONTROL, tk::kPropRangeLow, 1);
    tk::setPropertyInt(CURRENTPAGECONTROL, tk::kPropRangeHigh, pages);
    // "Wprowadź numer strony od 1 do "
    tk::setProperty(CURRENTPAGECONTROL, tk::kPropMessage, "Wprowad\x9F numer strony od 1 do " + number(pages));
  }
  std::string choices;
  // MUSE is indexed from 1 like the choices, so the loop is bounded by its size as well as by the
  // list.
  for (size_t i = 1; i <= ZOOMQUEUE->size() && i < sizeof MUSE; ++i) {
    const ZoomChoice& c = (*ZOOMQUEUE)[i - 1];
    int item = tk::createControl(kZoomItemBase + static_cast<int>(i), tk::kTypeMenuItem, ZOOMMENU);
    if (item) {
      tk::setProperty(item, tk::kPropText, c.MENUTEXT);
      tk::setProperty(item, tk::kPropMessage, c.STATUSTEXT);
    }
    MUSE[i] = 0;
    choices += (i > 1 ? "|" : "") + c.MENUTEXT;
  }
  tk::setProperty(ZOOMLISTCONTROL, tk::kPropFrom, choices);
  // 0 means that the zoom is not one of the choices. It stays 0 when no entry equals INITZOOM, and
  // the zoom is then a free percentage held in USERPERCENTILE.
  ZOOMINDEX = 0;
  for (size_t i = 1; i <= ZOOMQUEUE->size(); ++i)
    if ((*ZOOMQUEUE)[i - 1].PERCENTILE == INITZOOM) ZOOMINDEX = static_cast<uint8_t>(i);
  if (ZOOMINDEX == 0) USERPERCENTILE = static_cast<uint16_t>(std::abs(INITZOOM));
  if (ALLOWUSERZOOM) {
    ZOOMLIST = ZOOMINDEX ? (*ZOOMQUEUE)[ZOOMINDEX - 1].MENUTEXT : number(USERPERCENTILE) + "% powi\xEAkszenia";
    tk::setProperty(ZOOMLISTCONTROL, tk::kPropText, ZOOMLIST);
    tk::unhide(ZOOMPROMPT);
    tk::unhide(ZOOMLISTCONTROL);
  }
  tk::setProperty(PAGESACROSSCONTROL, tk::kPropText, number(PAGESACROSS));
  tk::setProperty(PAGESDOWNCONTROL, tk::kPropText, number(PAGESDOWN));
  // Page Up and Page Down turn the pages.
  for (int key : {tk::kKeyPageUp, tk::kKeyPageDown, tk::kKeyUp, tk::kKeyDown, tk::kKeyLeft, tk::kKeyRight,
                  tk::kKeyHome, tk::kKeyEnd})
    tk::alert(0, key);
  layOut();
  tk::setWaitCursor(false);
}

// The zoom in force: the value of the chosen entry, or the free percentage when ZOOMINDEX is 0. It
// can also be kZoomGrid or kZoomPageWidth, so it has to be compared with these before it is used
// as a percentage.
int PreviewWindow::currentZoom() const {
  if (ZOOMINDEX > 0 && ZOOMQUEUE && ZOOMINDEX <= ZOOMQUEUE->size()) return (*ZOOMQUEUE)[ZOOMINDEX - 1].PERCENTILE;
  return USERPERCENTILE;
}

// ---- Pages ---------------------------------------------------------------------------------------

PreviewPage& PreviewWindow::page(int number) {
  // Points at the pointer that would hold the record, first PAGEMANAGER and then each NEIGHBOUR,
  // so a new record is appended the same way to an empty chain as to a long one.
  std::unique_ptr<PreviewPage>* link = &PAGEMANAGER;
  while (*link) {
    if ((*link)->PAGENO == number) return **link;
    link = &(*link)->NEIGHBOUR;
  }
  // Each record has its own allocation, so references returned earlier stay valid while the chain
  // grows, until releasePages.
  auto p = std::make_unique<PreviewPage>();
  p->PP = this;
  p->PAGENO = number;
  if (number >= 1 && number <= pageCount()) p->FILENAME = IMAGEQUEUE->names[static_cast<size_t>(number - 1)];
  // A page whose file cannot be measured still gets a record and is laid out at 850 by 1100.
  if (!pageNaturalSize(p->FILENAME, &p->IMAGEWIDTH, &p->IMAGEHEIGHT)) {
    p->IMAGEWIDTH = kDefaultWidth;
    p->IMAGEHEIGHT = kDefaultHeight;
  }
  // Height over width, to four decimals: 1100 / 850 becomes 1.2941.
  p->ASPECTRATIO = std::round(10000.0 * p->IMAGEHEIGHT / p->IMAGEWIDTH) / 10000.0;
  *link = std::move(p);
  return **link;
}

// Frees the records but not their controls, and makes every reference obtained from page invalid.
void PreviewWindow::releasePages() {
  // Unlinked one by one, so a long chain is not freed by deep recursion.
  while (PAGEMANAGER) PAGEMANAGER = std::move(PAGEMANAGER->NEIGHBOUR);
}

// Destroys the boxes and images of the last layout. The highest number to look at comes from the
// records and from the thumbnail count, so the controls of a grid are found even after its records
// were released.
void PreviewWindow::removePageControls() {
  int last = kFirstPageControl + 1;
  for (PreviewPage* p = PAGEMANAGER.get(); p; p = p->NEIGHBOUR.get()) last = std::max(last, p->IMAGEFEQ);
  last = std::max(last, kFirstPageControl + 2 * static_cast<int>(THUMBNAILSPRESENT) + 1);
  // A number without a control reports type 0 and is passed over, for example the image number of
  // an unlisted page, which has only a box.
  for (int c = kFirstPageControl; c <= last; ++c)
    if (tk::getPropertyInt(c, tk::kPropType) != 0) tk::destroyControl(c);
  // The next layout uses the same numbers again; an old one left in a record would make
  // pageOfControl name the wrong page.
  for (PreviewPage* p = PAGEMANAGER.get(); p; p = p->NEIGHBOUR.get()) p->IMAGEFEQ = p->BORDERFEQ = 0;
  THUMBNAILSPRESENT = 0;
}

int PreviewWindow::pageOfControl(int control) const {
  // Records that are not on show hold 0 for both numbers, so low control numbers must be turned
  // away before the search.
  if (control < kFirstPageControl) return 0;
  for (const PreviewPage* p = PAGEMANAGER.get(); p; p = p->NEIGHBOUR.get())
    if (p->IMAGEFEQ == control || p->BORDERFEQ == control) return p->PAGENO;
  return 0;
}

// ---- Layout ----------------------------------------------------------------------------------------

void PreviewWindow::layOut() {
  // Switched on around the rebuilding only, and off again before updateTexts calls display.
  tk::setPropertyInt(0, tk::kPropDeferMove, 1);
  if (currentZoom() == kZoomGrid)
    layOutGrid();
  else
    layOutPage();
  tk::setPropertyInt(0, tk::kPropDeferMove, 0);
  updateTexts();
  updateChecks();
}

// Fills the grid row by row from FIRSTPAGE, each page scaled to fit its cell. CURRENTPAGE is reset
// to FIRSTPAGE, so a caller that wants another page framed must keep the number and put it back
// afterwards.
void PreviewWindow::layOutGrid() {
  CURRENTPAGE = FIRSTPAGE;
  removePageControls();
  const int innerWidth = tk::getPropertyInt(0, tk::kPropClientWidth);
  const int innerHeight = tk::getPropertyInt(0, tk::kPropClientHeight) - kToolbarHeight;
  // Gaps of 3 stand before, between and after the cells: a width of 312 with 3 across leaves 312 -
  // 12 = 300, so 100 for each. In a tiny window a cell still gets 1.
  const int cellWidth = std::max(1, (innerWidth - (PAGESACROSS * 3 + 3)) / PAGESACROSS);
  const int cellHeight = std::max(1, (innerHeight - (PAGESDOWN * 3 + 3)) / PAGESDOWN);
  for (int n = 1; n <= cells(); ++n) {
    int number = FIRSTPAGE + n - 1;
    // The last pages may fill the grid only in part.
    if (number > pageCount()) break;
    PreviewPage& p = page(number);
    // Both count from 0: with 3 across, n = 5 falls in column 1 of row 1.
    int column = (n - 1) % PAGESACROSS, row = (n - 1) / PAGESACROSS;
    int x = 3 + column * (cellWidth + 3), y = kToolbarHeight + 3 + row * (cellHeight + 3);
    int w = cellWidth, h = static_cast<int>(std::lround(cellWidth * p.ASPECTRATIO));
    // The full cell width is tried first. In a cell of 100 by 100, a ratio of 1.2941 gives a
    // height of 129, which is too tall, so the page becomes 77 by 100.
    if (h > cellHeight) {
      h = cellHeight;
      w = static_cast<int>(std::lround(cellHeight / p.ASPECTRATIO));
    }
    x += (cellWidth - w) / 2;  // centred in its cell
    y += (cellHeight - h) / 2;
    p.XPOS = x;
    p.YPOS = y;
    p.WIDTH = w;
    p.HEIGHT = h;
    p.ZOOMSTATE = kZoomGrid;
    // Thumbnail n has its box at 2n + 498 and its image at 2n + 499, so the first pair is 500 and
    // 501, the same as for the single page.
    p.BORDERFEQ = tk::createControl(2 * n + 498, tk::kTypeBox);
    p.IMAGEFEQ = 0;
    tk::setPosition(p.BORDERFEQ, x, y, w, h);
    // A page left out of printing gets a box without a fill and no image, and its IMAGEFEQ stays
    // 0.
    if (pageListed(PAGESTOPRINT, number)) {
      tk::setPropertyInt(p.BORDERFEQ, tk::kPropFill, kWhite);
      p.IMAGEFEQ = tk::createControl(2 * n + 499, tk::kTypeImage);
      tk::setPosition(p.IMAGEFEQ, x + 1, y + 1, std::max(1, w - 2), std::max(1, h - 2));
      tk::setProperty(p.IMAGEFEQ, tk::kPropText, p.FILENAME);
    } else {
      tk::setPropertyInt(p.BORDERFEQ, tk::kPropFill, -1);
    }
    // Counts unlisted pages too, because updateTexts and acceptCurrentPage work out the last page
    // on show from it.
    ++THUMBNAILSPRESENT;
  }
  framePages();
}

// Recolours the frames in place without a new layout. Being the current page takes precedence over
// being listed, and records without a box are not on show.
void PreviewWindow::framePages() {
  for (PreviewPage* p = PAGEMANAGER.get(); p; p = p->NEIGHBOUR.get()) {
    if (!p->BORDERFEQ) continue;
    int frame = p->PAGENO == CURRENTPAGE ? kRed : pageListed(PAGESTOPRINT, p->PAGENO) ? kBlack : kGray;
    tk::setPropertyInt(p->BORDERFEQ, tk::kPropColor, frame);
  }
}

void PreviewWindow::layOutPage() {
  // Reads the scroll position from the old image control, so it has to come before the controls
  // are destroyed.
  rememberScroll();
  removePageControls();
  CURRENTPAGE = std::clamp(CURRENTPAGE, 1, pageCount());
  PreviewPage& p = page(CURRENTPAGE);
  // The page area below the toolbar, inside a margin of 3.
  const int areaX = 3, areaY = kToolbarHeight + 3;
  // The lower bound of 8 leaves a room of 6 inside the frame, however small the window gets.
  const int areaWidth = std::max(8, tk::getPropertyInt(0, tk::kPropClientWidth) - 6);
  const int areaHeight = std::max(8, tk::getPropertyInt(0, tk::kPropClientHeight) - kToolbarHeight - 6);
  tk::View* view = tk::installedView();
  const tk::FontMetrics m = view ? view->metrics(std::string(), 0) : tk::FontMetrics{};
  const tk::BarRoom bars = tk::barRoom(m);
  // The image shows inside the box's frame.
  const int roomWidth = areaWidth - 2, roomHeight = areaHeight - 2;
  int zoom = currentZoom();
  int w, h;
  if (zoom == kZoomPageWidth) {
    // As wide as the room leaves beside the vertical bar the page then needs.
    w = std::max(1, roomWidth);
    h = static_cast<int>(std::lround(w * p.ASPECTRATIO));
    if (h > roomHeight) {
      // The page is too tall, so it is measured again at a width that leaves space for the bar and
      // a gap of 1. The height follows from the width and must be worked out anew.
      w = std::max(1, roomWidth - bars.width - 1);
      h = static_cast<int>(std::lround(w * p.ASPECTRATIO));
    }
  } else {
    // Natural pixels are at 100 dots per inch; the screen shows 96 to an inch.
    w = std::max(1, static_cast<int>(std::lround(p.IMAGEWIDTH * 0.96 * zoom / 100.0 / m.pixelsPerDluX)));
    h = std::max(1, static_cast<int>(std::lround(p.IMAGEHEIGHT * 0.96 * zoom / 100.0 / m.pixelsPerDluY)));
  }
  // The image is as large as the page with its bars, up to the room there is; a page
  // that fits stands centred across, a larger one scrolls.
  tk::ControlState probe;
  // A trial run in the whole room shows which bars the page needs before the size of the image
  // control is fixed.
  probe.contentWidth = w;
  probe.contentHeight = h;
  probe.box.width = roomWidth;
  probe.box.height = roomHeight;
  tk::ShownPart part = tk::shownPart(probe, bars);
  // The thickness of a bar is added only when that bar is needed, and the sum never exceeds the
  // room.
  int viewWidth = std::min(roomWidth, w + (part.vertical ? bars.width + 1 : 0));
  int viewHeight = std::min(roomHeight, h + (part.horizontal ? bars.height + 1 : 0));
  int x = areaX + 1 + (roomWidth - viewWidth) / 2, y = areaY + 1;
  p.XPOS = x;
  p.YPOS = y;
  p.WIDTH = w;
  p.HEIGHT = h;
  p.ZOOMSTATE = zoom;
  p.BORDERFEQ = tk::createControl(500, tk::kTypeBox);
  tk::setPosition(p.BORDERFEQ, x - 1, y - 1, viewWidth + 2, viewHeight + 2);
  tk::setPropertyInt(p.BORDERFEQ, tk::kPropFill, kWhite);
  tk::setPropertyInt(p.BORDERFEQ, tk::kPropColor, kBlack);
  p.IMAGEFEQ = tk::createControl(501, tk::kTypeImage);
  tk::setPosition(p.IMAGEFEQ, x, y, viewWidth, viewHeight);
  tk::setProperty(p.IMAGEFEQ, tk::kPropText, p.FILENAME);
  tk::setPropertyInt(p.IMAGEFEQ, tk::kPropContentWidth, w);
  tk::setPropertyInt(p.IMAGEFEQ, tk::kPropContentHeight, h);
  // Scrolled so that the point to keep in view stands at the middle of the part on show.
  tk::ControlState shown;
  shown.contentWidth = w;
  shown.contentHeight = h;
  shown.box.width = viewWidth;
  shown.box.height = viewHeight;
  // Worked out again for the box really used, because its visible part decides where the middle
  // lies.
  tk::ShownPart visible = tk::shownPart(shown, bars);
  // With a width of 1000, 400 of it on show and the point at 0.5, the scroll position is 500 - 200
  // = 300.
  tk::setPropertyInt(p.IMAGEFEQ, tk::kPropScrollX, static_cast<int>(std::lround(p.CENTREONX * w - visible.width / 2.0)));
  tk::setPropertyInt(p.IMAGEFEQ, tk::kPropScrollY, static_cast<int>(std::lround(p.CENTREONY * h - visible.height / 2.0)));
  THUMBNAILSPRESENT = 0;
}

// The part of the single page on show, as shares of the page: its middle, and its size.
bool PreviewWindow::pageOnShow(const PreviewPage& p, double* centreX, double* centreY, double* shareX,
                               double* shareY) const {
  // Nothing is written when this fails, so callers can pass a record's own CENTREONX and CENTREONY
  // and keep the old values.
  if (p.ZOOMSTATE == kZoomGrid || p.IMAGEFEQ == 0 || p.WIDTH <= 0 || p.HEIGHT <= 0) return false;
  tk::ControlState shown;
  shown.contentWidth = p.WIDTH;
  shown.contentHeight = p.HEIGHT;
  shown.box.width = tk::getPropertyInt(p.IMAGEFEQ, tk::kPropWidth);
  shown.box.height = tk::getPropertyInt(p.IMAGEFEQ, tk::kPropHeight);
  tk::View* view = tk::installedView();
  // A page smaller than its view counts as wholly on show: its share is held at 1, and unscrolled
  // its middle comes out at 0.5.
  tk::ShownPart visible = tk::shownPart(shown, tk::barRoom(view ? view->metrics(std::string(), 0) : tk::FontMetrics{}));
  *shareX = std::min(1.0, static_cast<double>(visible.width) / p.WIDTH);
  *shareY = std::min(1.0, static_cast<double>(visible.height) / p.HEIGHT);
  *centreX = (tk::getPropertyInt(p.IMAGEFEQ, tk::kPropScrollX) + std::min(visible.width, p.WIDTH) / 2.0) / p.WIDTH;
  *centreY = (tk::getPropertyInt(p.IMAGEFEQ, tk::kPropScrollY) + std::min(visible.height, p.HEIGHT) / 2.0) / p.HEIGHT;
  return true;
}

void PreviewWindow::rememberScroll() {
  for (PreviewPage* p = PAGEMANAGER.get(); p; p = p->NEIGHBOUR.get()) {
    double shareX = 0, shareY = 0;
    // The first thumbnail of a grid has image number 501 too, but pageOnShow refuses it by its
    // ZOOMSTATE, so only a single page stores its centre.
    if (p->IMAGEFEQ == 501 && pageOnShow(*p, &p->CENTREONX, &p->CENTREONY, &shareX, &shareY)) return;
  }
}

void PreviewWindow::updateTexts() {
  int pages = pageCount();
  std::string zone3 = ZOOMINDEX ? (*ZOOMQUEUE)[ZOOMINDEX - 1].STATUSTEXT
                                : "Powi\xEAkszenie: " + number(USERPERCENTILE) + "%";
  tk::setProperty(0, tk::kPropStatusText, zone3, 3);
  std::string shown = number(CURRENTPAGE);
  // A grid shows a range: 6 thumbnails from page 4 on give "4-9".
  if (currentZoom() == kZoomGrid && THUMBNAILSPRESENT > 1)
    shown = number(FIRSTPAGE) + "-" + number(FIRSTPAGE + THUMBNAILSPRESENT - 1);
  tk::setProperty(0, tk::kPropStatusText, "Strona " + shown + " z " + number(pages), 2);
  tk::setProperty(CURRENTPAGECONTROL, tk::kPropText, number(CURRENTPAGE));
  auto able = [](int control, bool on) { on ? tk::enable(control) : tk::disable(control); };
  // dispatchEvent also reads the state of these two items before it lets Page Up or Page Down turn
  // the page.
  able(PREVIOUS, CURRENTPAGE > 1);
  able(NEXT, CURRENTPAGE < pages);
  able(JUMP, pages > 1);
  able(CHANGEDISPLAY, currentZoom() == kZoomGrid && pages > 1);
  tk::display();
}

void PreviewWindow::updateChecks() {
  // Counting starts at 1, so with a free percentage, where ZOOMINDEX is 0, no item is checked.
  for (size_t i = 1; ZOOMQUEUE && i <= ZOOMQUEUE->size() && i < sizeof MUSE; ++i) {
    MUSE[i] = i == ZOOMINDEX ? 1 : 0;
    tk::setPropertyInt(kZoomItemBase + static_cast<int>(i), tk::kPropChecked, MUSE[i]);
  }
}

// ---- Events ------------------------------------------------------------------------------------------

int PreviewWindow::dispatchEvent() {
  // Field 0 marks events of the window itself, any other field those of a control. What is not
  // used up here goes on to the base class.
  const int event = tk::event();
  const int control = tk::field();
  if (control == 0) {
    switch (event) {
      case tk::kEventCloseWindow:
        if (INIMGR) (void)INIMGR->saveWindow(kPreviewSection);
        // Only the page records go. The file names stay in IMAGEQUEUE, which showPreview needs
        // after the loop to drop the unlisted pages.
        releasePages();
        break;
      case tk::kEventSized: {
        tk::Box box;
        if (tk::getPosition(0, &box)) {
          SAVESIZE.XPOS = static_cast<int16_t>(box.x);
          SAVESIZE.YPOS = static_cast<int16_t>(box.y);
          SAVESIZE.WIDTH = static_cast<uint16_t>(std::max(0, box.width));
          SAVESIZE.HEIGHT = static_cast<uint16_t>(std::max(0, box.height));
          SAVESIZE.SET = true;
        }
        if (INITED & kInitedOpened) layOut();
        break;
      }
      case tk::kEventAlertKey:
        // Scrolling has first call on a key. Page Up and Page Down are not among the keys
        // scrollPage knows, so they go on to the tests below.
        if (scrollPage(tk::keyCode())) return kEventHandled;
        if (tk::keyCode() == tk::kKeyPageUp && CURRENTPAGE > 1 &&
            tk::getPropertyInt(PREVIOUS, tk::kPropDisable) == 0) {
          // Posted as if the menu item had been chosen, so key and menu share one path through
          // onAccepted.
          tk::post(tk::kEventAccepted, PREVIOUS);
          return kEventHandled;
        }
        if (tk::keyCode() == tk::kKeyPageDown && CURRENTPAGE < pageCount() &&
            tk::getPropertyInt(NEXT, tk::kPropDisable) == 0) {
          tk::post(tk::kEventAccepted, NEXT);
          return kEventHandled;
        }
        break;
      default:
        break;
    }
  } else if (int number = pageOfControl(control); number != 0 && event == tk::kEventAccepted) {
    int key = tk::keyCode();
    clickPage(number, control, key == tk::kMouseRight || key == tk::kMouseRightUp);
    return kEventHandled;
  }
  return WindowProcedure::dispatchEvent();
}

// Moves the single page by a key and returns true only when the key was used; in the grid nothing
// scrolls.
bool PreviewWindow::scrollPage(int key) {
  if (currentZoom() == kZoomGrid) return false;
  PreviewPage& p = page(CURRENTPAGE);
  double centreX = 0, centreY = 0, shareX = 0, shareY = 0;
  if (!pageOnShow(p, &centreX, &centreY, &shareX, &shareY)) return false;
  // Moved by a tenth of the part on show; the image keeps the page's edges in view.
  int x = tk::getPropertyInt(p.IMAGEFEQ, tk::kPropScrollX), y = tk::getPropertyInt(p.IMAGEFEQ, tk::kPropScrollY);
  // Share times page size gives back the part on show: half of a page 800 wide is 400, so the step
  // is 40. It is at least 1, so a key never stands still through rounding.
  const int stepX = std::max(1, static_cast<int>(shareX * p.WIDTH / 10)),
            stepY = std::max(1, static_cast<int>(shareY * p.HEIGHT / 10));
  switch (key) {
    case tk::kKeyUp: y -= stepY; break;
    case tk::kKeyDown: y += stepY; break;
    case tk::kKeyLeft: x -= stepX; break;
    case tk::kKeyRight: x += stepX; break;
    case tk::kKeyHome: x = y = 0; break;
    // The full height lies beyond the last position and relies on the image to stop at the bottom
    // edge.
    case tk::kKeyEnd: y = p.HEIGHT; break;
    default: return false;
  }
  // Set first and then read back through pageOnShow, so the stored centre matches the position the
  // image really took.
  tk::setPropertyInt(p.IMAGEFEQ, tk::kPropScrollX, x);
  tk::setPropertyInt(p.IMAGEFEQ, tk::kPropScrollY, y);
  (void)pageOnShow(p, &p.CENTREONX, &p.CENTREONY, &shareX, &shareY);
  return true;
}

// A right click offers the zoom choices for the page. A left click switches between grid and
// single page, and the clicked spot becomes the centre of the next single page layout.
void PreviewWindow::clickPage(int number, int control, bool right) {
  PreviewPage& p = page(number);
  if (right) {
    CURRENTPAGE = number;
    updateChecks();
    // With the second of two choices in force, A and B give "-A|+B". The chosen entry counts from
    // 1, as ZOOMINDEX does.
    std::string text;
    for (size_t i = 1; i <= ZOOMQUEUE->size(); ++i)
      text += (i > 1 ? "|" : "") + std::string(i == ZOOMINDEX ? "+" : "-") + (*ZOOMQUEUE)[i - 1].MENUTEXT;
    int chosen = tk::popup(text);
    if (chosen > 0) chooseZoom(chosen);
    else layOut();
    return;
  }
  // Where on the page the click fell, as a share of its size (a scrolled page counts
  // from its top left corner, a smaller one stands centred in its image).
  tk::Box box;
  if (tk::getPosition(control, &box) && box.width > 0 && box.height > 0) {
    double x = tk::mouseX() - box.x, y = tk::mouseY() - box.y, width = box.width, height = box.height;
    // layOutGrid sets no content width, so a thumbnail is measured by its own box.
    if (int drawn = tk::getPropertyInt(control, tk::kPropContentWidth); drawn > 0) {
      // A page 300 wide stands 50 inside an image 400 wide, so a click at 200 falls at 150 of 300,
      // the middle.
      x += tk::getPropertyInt(control, tk::kPropScrollX) - std::max(0, box.width - drawn) / 2;
      y += tk::getPropertyInt(control, tk::kPropScrollY);
      width = drawn;
      height = std::max(1, tk::getPropertyInt(control, tk::kPropContentHeight));
    }
    // A click beside a small page counts as one on its edge.
    p.CENTREONX = std::clamp(x / width, 0.0, 1.0);
    p.CENTREONY = std::clamp(y / height, 0.0, 1.0);
  }
  CURRENTPAGE = number;
  // Choices are picked by number from here on, so the zoom list has to hold the grid first and the
  // page width second.
  if (currentZoom() == kZoomGrid) {
    chooseZoom(2);  // "Szerokość strony"
  } else {
    // With 10 pages, 6 cells and page 8 current, only 3 pages would be left, so the loop goes back
    // to 5, where pages 5 to 10 fill the grid.
    FIRSTPAGE = CURRENTPAGE;
    // Back to the grid, moved back so that it is full where it can be.
    while (FIRSTPAGE > 1 && pageCount() - FIRSTPAGE + 1 < cells()) --FIRSTPAGE;
    // layOutGrid sets CURRENTPAGE to the first page shown, so the clicked page is put back and
    // framed afterwards.
    int keep = CURRENTPAGE;
    chooseZoom(1);
    CURRENTPAGE = keep;
    framePages();
    updateTexts();
  }
}

void PreviewWindow::chooseZoom(int index) {
  if (index < 1 || !ZOOMQUEUE || index > static_cast<int>(ZOOMQUEUE->size())) return;
  // Set before currentZoom is asked below, which must already see the new choice.
  ZOOMINDEX = static_cast<uint8_t>(index);
  if (ALLOWUSERZOOM) {
    ZOOMLIST = (*ZOOMQUEUE)[ZOOMINDEX - 1].MENUTEXT;
    tk::setProperty(ZOOMLISTCONTROL, tk::kPropText, ZOOMLIST);
  }
  if (currentZoom() == kZoomGrid) {
    // The grid starts where it holds the current page.
    int page = CURRENTPAGE;
    // With 6 cells from page 1 on, page 6 leaves the grid where it is, while page 7 moves it.
    if (page < FIRSTPAGE || page >= FIRSTPAGE + cells()) FIRSTPAGE = page;
    while (FIRSTPAGE > 1 && pageCount() - FIRSTPAGE + 1 < cells()) --FIRSTPAGE;
  }
  layOut();
}

// Gives 0 when the text holds no number; the callers then clamp the value to their own range.
int PreviewWindow::spinValue(int control) const { return absoluteNumber(tk::getProperty(control, tk::kPropText)); }

// Brings the display in line with a CURRENTPAGE just changed by a spin, a menu item or the dialog.
// A number outside the report is clamped here, so callers need not check it.
void PreviewWindow::acceptCurrentPage() {
  CURRENTPAGE = std::clamp(CURRENTPAGE, 1, std::max(1, pageCount()));
  if (currentZoom() != kZoomGrid) {
    layOut();
    return;
  }
  if (CURRENTPAGE >= FIRSTPAGE && CURRENTPAGE < FIRSTPAGE + static_cast<int>(THUMBNAILSPRESENT)) {
    framePages();  // inside the grid: only the red frame moves
    updateTexts();
    return;
  }
  FIRSTPAGE = CURRENTPAGE;
  while (FIRSTPAGE > 1 && pageCount() - FIRSTPAGE + 1 < cells()) --FIRSTPAGE;
  // Kept for the same reason as in clickPage: laying out the grid overwrites CURRENTPAGE.
  int keep = CURRENTPAGE;
  layOut();
  CURRENTPAGE = keep;
  framePages();
  updateTexts();
}

void PreviewWindow::takeGridSpins() {
  int across = std::clamp(spinValue(PAGESACROSSCONTROL), 1, 10);
  int down = std::clamp(spinValue(PAGESDOWNCONTROL), 1, 10);
  // Stored even when no layout follows, so numbers changed while a single page is on show apply to
  // the next grid.
  PAGESACROSS = static_cast<uint16_t>(across);
  PAGESDOWN = static_cast<uint16_t>(down);
  // A grid with more cells than pages remain from the first is not laid out.
  if (cells() <= pageCount() - FIRSTPAGE + 1 && currentZoom() == kZoomGrid) layOut();
}

int PreviewWindow::onAccepted() {
  // The base class goes first; a result other than 0 ends the handling here.
  int status = WindowProcedure::onAccepted();
  if (status != 0) return status;
  const int control = tk::accepted();
  const int choices = ZOOMQUEUE ? static_cast<int>(ZOOMQUEUE->size()) : 0;
  // With 5 choices the items run from 201 to 205.
  if (control > kZoomItemBase && control <= kZoomItemBase + choices) {
    if (control - kZoomItemBase != ZOOMINDEX) chooseZoom(control - kZoomItemBase);
  } else if (control == TBARZOOM) {
    updateChecks();
    std::string text;
    for (int i = 1; i <= choices; ++i)
      text += (i > 1 ? "|" : "") + std::string(i == ZOOMINDEX ? "+" : "-") + (*ZOOMQUEUE)[i - 1].MENUTEXT;
    int chosen = tk::popup(text);
    if (chosen > 0 && chosen != ZOOMINDEX) chooseZoom(chosen);
  } else if (control == MENUPAGES) {
    (void)askPagesToPrint();
    // The list decides which thumbnails carry an image, so the pages are rebuilt after the dialog.
    layOut();
  } else if (control == MENUPRINT || control == TBARPRINT) {
    int button = tk::messageWithCaptions(kPrintQuestion, kPrintQuestionCaption, tk::kIconQuestion,
                                         kPrintQuestionButtons, 1);
    // Only button 2 goes on to printing; after any other answer the preview stays open.
    if (button == 2) {
      PRINTOK = CONFIRMPAGES ? askPagesToPrint() : true;
      // Posted whatever askPagesToPrint returned: when that dialog is cancelled, PRINTOK is false
      // and the preview closes without dropping a page.
      tk::post(tk::kEventCloseWindow);
    }
  } else if (control == MENUEXIT || control == TBAREXIT) {
    tk::post(tk::kEventCloseWindow);
  } else if (control == ZOOMLISTCONTROL) {
    std::string text = tk::getProperty(ZOOMLISTCONTROL, tk::kPropText);
    // A text equal to the menu text of a choice selects that choice. Anything else is read as a
    // percentage, so "75%" gives 75, and the control is rewritten with the number understood.
    int match = 0;
    for (int i = 1; i <= choices; ++i)
      if ((*ZOOMQUEUE)[i - 1].MENUTEXT == text) match = i;
    if (match) {
      if (match != ZOOMINDEX) chooseZoom(match);
    } else {
      USERPERCENTILE = static_cast<uint16_t>(absoluteNumber(text));
      // Must be 0 before layOut, or currentZoom would still return the value of the old choice.
      ZOOMINDEX = 0;
      ZOOMLIST = number(USERPERCENTILE) + "% powi\xEAkszenia";
      tk::setProperty(ZOOMLISTCONTROL, tk::kPropText, ZOOMLIST);
      layOut();
    }
  } else if (control == CURRENTPAGECONTROL) {
    CURRENTPAGE = spinValue(CURRENTPAGECONTROL);
    acceptCurrentPage();
  } else if (control == PAGESACROSSCONTROL || control == PAGESDOWNCONTROL) {
    takeGridSpins();
  } else if (control == NEXT || control == PREVIOUS) {
    // A step past either end is clamped in acceptCurrentPage.
    CURRENTPAGE += control == NEXT ? 1 : -1;
    acceptCurrentPage();
    return kEventHandled;
  } else if (control == JUMP) {
    if (askPageNumber()) acceptCurrentPage();
  } else if (control == CHANGEDISPLAY) {
    askGrid();
    // The dialog changes only the two fields, so the spins in the toolbar are brought up to date
    // here.
    tk::setProperty(PAGESACROSSCONTROL, tk::kPropText, number(PAGESACROSS));
    tk::setProperty(PAGESDOWNCONTROL, tk::kPropText, number(PAGESDOWN));
    CURRENTPAGE = 1;
    FIRSTPAGE = 1;
    layOut();
  }
  return 0;
}

int PreviewWindow::onFieldEvent() {
  const int control = tk::field();
  // A new selection in one of the three spins is passed on as an acceptance, so onAccepted is the
  // one place that acts on their values.
  if (tk::event() == tk::kEventNewSelection &&
      (control == CURRENTPAGECONTROL || control == PAGESACROSSCONTROL || control == PAGESDOWNCONTROL)) {
    tk::post(tk::kEventAccepted, control);
  }
  return 0;
}

int PreviewWindow::onWindowEvent() {
  // Gaining the focus ends here and does not reach the base class.
  if (tk::event() == tk::kEventGainFocus) return 0;
  return WindowProcedure::onWindowEvent();
}

// ---- Pages to print ----------------------------------------------------------------------------------

bool PreviewWindow::dropPageImage(int number) { return framework::dropPageImage(number, &IMAGEQUEUE->names); }

void PreviewWindow::dropUnlistedPages() {
  // Runs from the last page down because removing a name moves the later ones forward: with page 2
  // dropped first, page 3 would become page 2 and be tested under the wrong number.
  for (int n = pageCount(); n >= 1; --n)
    if (!pageListed(PAGESTOPRINT, n)) (void)dropPageImage(n);
}

}  // namespace qv::framework
