#pragma once
// The print preview: shows a finished report's pages, one image file per page, as a grid
// of small pages or one page at a chosen zoom; lets the user move between pages, change
// the grid and the zoom and choose the pages to print; and asks before printing. It
// returns whether to print, having deleted the files of the pages left out, so that the
// report engine prints exactly the pages that remain.
//
// Only the pages on show have image controls, so only their files are read and drawn.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/data/settings_file.h"
#include "framework/reports/report_preview.h"
#include "framework/reports/zoom_choices.h"
#include "framework/windows/window_procedure.h"

namespace qv::framework {

inline constexpr const char* kPreviewSection = "_PreviewWindow_";
inline constexpr const char* kPagesToPrintSection = "_PreviewAskPagesWindow_";
// The print question and its buttons.
inline constexpr const char* kPrintQuestion = "Czy drukowa\xE6 M\xF3j Panie ?";
inline constexpr const char* kPrintQuestionCaption = "Pytanie ";
inline constexpr const char* kPrintQuestionButtons = "NIE|Tak";

class PreviewWindow;

// One page on show; a chain through NEIGHBOUR.
struct PreviewPage {
  PreviewWindow* PP = nullptr;
  double ASPECTRATIO = 0;  // natural height / width, 4 places
  int IMAGEFEQ = 0;
  int BORDERFEQ = 0;
  int IMAGEWIDTH = 0;      // natural size in pixels
  int IMAGEHEIGHT = 0;
  int XPOS = 0, YPOS = 0, WIDTH = 0, HEIGHT = 0;  // placement, dialog units
  std::string FILENAME;
  double CENTREONX = 0;  // the point to keep in view, as a share of the page (0, 0: top left)
  double CENTREONY = 0;
  std::unique_ptr<PreviewPage> NEIGHBOUR;
  int PAGENO = 0;
  int ZOOMSTATE = 0;
};

class PreviewWindow : public WindowProcedure, public ReportPreview {
 public:
  PreviewWindow() = default;
  ~PreviewWindow() override = default;

  // Replaced virtual operations.
  int tearDown() override;
  void openWindow() override;
  int onAccepted() override;
  int dispatchEvent() override;
  int onFieldEvent() override;
  int onWindowEvent() override;

  // Virtual operations that follow those of the window procedure.
  virtual bool askPageNumber();
  virtual bool askPagesToPrint();
  virtual void askGrid();
  virtual bool dropPageImage(int page);
  int showPreview(int zoom, int firstPage, int across, int down) override;
  void setUpPreview(PageImageList* images) override;
  void tearDownPreview() override { (void)tearDown(); }
  virtual void setDefaultPages();
  virtual void dropUnlistedPages();

  // The current zoom: a percentage, kZoomPageWidth or kZoomGrid.
  int currentZoom() const;
  int pageCount() const { return IMAGEQUEUE ? static_cast<int>(IMAGEQUEUE->names.size()) : 0; }
  tk::WindowId window() const { return PREVIEWWINDOW; }

  // Fields, in stored order.
  bool ALLOWUSERZOOM = false;
  bool CONFIRMPAGES = false;
  int32_t CURRENTPAGE = 1;
  int32_t FIRSTPAGE = 1;
  PageImageList* IMAGEQUEUE = nullptr;
  SettingsFile* INIMGR = nullptr;
  int16_t INITZOOM = kZoomGrid;
  bool MAXIMIZE = false;
  uint8_t MUSE[32] = {};
  std::unique_ptr<PreviewPage> PAGEMANAGER;
  uint16_t PAGESACROSS = 1;
  uint16_t PAGESDOWN = 1;
  std::string PAGESTOPRINT;  // up to 255 characters
  std::string POPUP;         // the zoom popup's text
  tk::WindowId PREVIEWWINDOW = 0;
  bool PRINTOK = false;
  struct {
    bool SET = false;
    int16_t XPOS = 0, YPOS = 0;
    uint16_t WIDTH = 0, HEIGHT = 0;
  } SAVESIZE;
  uint16_t THUMBNAILSPRESENT = 0;
  uint16_t USERPERCENTILE = 0;
  bool WINDOWPOSSET = false, WINDOWSIZESET = false;
  int16_t WINHEIGHT = 0, WINWIDTH = 0, WINXPOS = 0, WINYPOS = 0;
  std::unique_ptr<std::vector<ZoomChoice>> ZOOMQUEUE;
  uint8_t ZOOMINDEX = 0;
  std::string ZOOMLIST;  // 16 characters

  uint16_t TBARZOOM = 13, TBARPRINT = 11, TBAREXIT = 12, MENUPAGES = 2, MENUPRINT = 3, MENUEXIT = 4,
           ZOOMLISTCONTROL = 21, ZOOMPROMPT = 20, PAGEPROMPT = 14, CURRENTPAGECONTROL = 15,
           PAGESACROSSCONTROL = 17, PAGESDOWNCONTROL = 19, NEXT = 6, PREVIOUS = 7, JUMP = 8, CHANGEDISPLAY = 9,
           VIEWMENU = 5, ZOOMMENU = 10;

  // The first control number of the page boxes and images.
  static constexpr int kFirstPageControl = 498;
  // The top of the page area below the toolbar, in dialog units.
  static constexpr int kToolbarHeight = 18;

 private:
  void layOut();
  void layOutGrid();
  void layOutPage();
  void updateTexts();
  void updateChecks();
  void removePageControls();
  void chooseZoom(int index);
  void acceptCurrentPage();
  void takeGridSpins();
  // The page of a page control, 0 for none.
  int pageOfControl(int control) const;
  void clickPage(int page, int control, bool right);
  PreviewPage& page(int number);
  void releasePages();
  int cells() const { return PAGESACROSS * PAGESDOWN; }
  int spinValue(int control) const;
  void framePages();
  // Scrolls the single page by a tenth of the part on show (arrow keys), to its top
  // (Home) or its foot (End).
  bool scrollPage(int keyCode);
  // The single page's part on show: its middle and its size, as shares of the page.
  bool pageOnShow(const PreviewPage& p, double* centreX, double* centreY, double* shareX, double* shareY) const;
  // Keeps where the user scrolled the single page to, for the next layout.
  void rememberScroll();
};

}  // namespace qv::framework
