/*
 * Drives the Qt desktop from end to end: JPEG decoding, PDF output, an MDI frame, font metrics,
 * message boxes, a popup menu, a report and list input. Tests that need a second window or a
 * blocking box run it on another toolkit thread, which leaves the test thread free to look at the
 * screen and press things. The two sides meet through a posted timer event, a condition variable
 * or polling, and results captured by reference are read after joinThreads(). Pictures and PDFs go
 * to the folder from outputDir(), and what the programs show is compared with what the GUI thread
 * drew or sent back.
 */
#include "toolkit/qt/qt_view.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <jpeglib.h>

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/control_types.h"
#include "toolkit/qt/gui_host.h"
#include "toolkit/qt/jpeg_decoder.h"
#include "toolkit/qt/page_painter.h"
#include "toolkit/qt/qt_test_view.h"
#include "toolkit/report.h"
#include "toolkit/resource_module.h"
#include "toolkit/toolkit.h"

namespace qv::tk::qt {
namespace {

// The control numbers are what the MDI test addresses: list 1, entries 4 and 8, image 9, progress
// bar 11 and combo 13. Renumbering one here means changing the matching bind or setProperty call
// there.
constexpr const char* kModule = R"(
window "P1$APPFRAME" {
  caption "Aplikacja" size 400 240 frame status 200 -1
  menubar {
    menu -1 text "&Plik" {
      item -2 text "K&onfiguracja drukarki" msg "Konfigurowanie drukarki" std printsetup
      separator
      item -3 text "&Koniec" msg "Koniec pracy aplikacji" std close
    }
    menu -4 text "&Edycja" { item -5 text "&Wytnij" std cut item -6 text "&Kopiuj" std copy item -7 text "Wkl&ej" std paste }
    menu -8 text "P&rzeglądaj" { item -9 text "Przeglądaj plik test" msg "Przeglądaj test" }
    menu -14 text "O&kno" { item -15 text "&Sąsiadująco" std tile item -16 text "&Kaskada" std cascade }
    menu -18 text "P&omoc" { item -19 text "&Spis treści" std helpcontents }
  }
}
window "P1$QUICKWINDOW" {
  caption "Przeglądaj plik test" size 230 176 mdi resizable at 4 4
  sheet 5 at 4 4 222 132 {
    tab 6 text "TEST:Keyname" {
      list 1 at 8 20 140 70 format "70L(2)|M~name~L(2)@s30@70L(2)|M~phone~L(2)@s30@" vscroll
      prompt 3 at 8 96 text "&name:"
      entry 4 at 50 96 98 10
      prompt 7 at 8 110 text "&phone:"
      entry 8 at 50 110 98 10
      image 9 at 156 20 60 60
    }
    tab 10 text "Dane"
  }
  progress 11 at 8 140 140 10 range 0 100
  combo 13 at 156 140 60 12
  button 2 at 8 156 45 14 text "&Dopisz"
  button 12 at 60 156 45 14 text "&Zamknij"
}
)";

// Falls back to test-output under the working directory when QV_TEST_OUTPUT is not set. The result
// of makeDirectory is ignored, so a folder that could not be made shows up later, as a file that
// fails to save.
std::string outputDir() {
  std::string dir = platform::environmentVariable("QV_TEST_OUTPUT").value_or("test-output");
  platform::ignoreOsError(platform::Env::current().makeDirectory(dir), "the folder may be there already");
  return dir;
}

// A solid-colour JPEG made with libjpeg's compressor.
std::string makeJpeg(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  // The error handler has to be in place before jpeg_create_compress, which already reports
  // through it. The standard one ends the process on a fatal error, so no return codes are checked
  // below.
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  // A null buffer and a zero size tell jpeg_mem_dest to allocate the memory itself and to grow it
  // as needed. The caller then owns that memory.
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // Reads in_color_space, so it must follow the fields above. It also sets the default quality, so
  // jpeg_set_quality must come after it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  // One row serves for the whole picture, since every scanline is the same. Its width * 3 bytes
  // match the three input components.
  std::vector<unsigned char> row(width * 3);
  for (int x = 0; x < width; ++x) {
    row[x * 3] = r;
    row[x * 3 + 1] = g;
    row[x * 3 + 2] = b;
  }
  // jpeg_write_scanlines moves next_scanline on. All rows must be written before
  // jpeg_finish_compress, which treats missing ones as an error.
  while (info.next_scanline < info.image_height) {
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&info, &p, 1);
  }
  jpeg_finish_compress(&info);
  // Taken after the finish call, which flushes the last bytes and sets out and size to their final
  // values, and before the buffer is freed.
  std::string data(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&info);
  // jpeg_destroy_compress releases the compressor's own memory but not the output buffer, which
  // came from malloc.
  std::free(out);
  return data;
}


// Three fixed rows for the list. Row 3 holds the same name and phone as the two entry fields in
// the MDI test, so the selected row and the entries agree in the picture.
class Rows : public ListSource {
 public:
  int rowCount() override { return 3; }
  // Rows count from 1: row 3 reads names[2] and gives the phone 22 555 013. A row outside 1 to 3
  // would read past the array.
  void formatRow(int row, std::vector<std::string>* cells) override {
    static const char* names[] = {"Kowalski", "Nowak", "Wiśniewska"};
    cells->push_back(utf8ToAnsi(names[row - 1]));
    cells->push_back("22 555 01" + std::to_string(row));
  }
};

// A field value the test can change in place between uses. Whoever holds the binding keeps a
// pointer to it, so the object must outlive the window or report it is bound to.
class Text : public UseBinding {
 public:
  explicit Text(std::string v) : value(std::move(v)) {}
  std::string value;
  std::string format() override { return value; }
  bool deformat(std::string_view t) override {
    value = std::string(t);
    return true;
  }
};

TEST(JpegDecoder, DecodesAJpegAndRefusesOtherBytes) {
  std::string red = makeJpeg(16, 8, 255, 0, 0);
  struct Case {
    const char* name;
    std::string data;
    bool ok;
  } cases[] = {
      {"whole", red, true},
      {"cut short", red.substr(0, red.size() - 10), true},  // libjpeg pads a truncated scan
      {"header only", red.substr(0, 20), false},
      {"not a jpeg", "GIF89a not a jpeg at all", false},
      {"empty", "", false},
  };
  // A fresh QImage for each case ties isNull() to this one call: a refused input must leave the
  // image null as well as return false.
  for (const Case& c : cases) {
    QImage image;
    EXPECT_EQ(decodeJpeg(c.data, &image), c.ok) << c.name;
    EXPECT_EQ(image.isNull(), !c.ok) << c.name;
  }
  QImage image;
  ASSERT_TRUE(decodeJpeg(red, &image));
  EXPECT_EQ(image.width(), 16);
  EXPECT_EQ(image.height(), 8);
  // A pixel in the middle, compared within limits, because JPEG is lossy and pure red need not
  // come back as exactly 255, 0, 0.
  QColor px = image.pixelColor(8, 4);
  EXPECT_GT(px.red(), 240);
  EXPECT_LT(px.green(), 20);
}

// A picture on a printed page reaches the PDF in its colour and place, beside the page's
// text, as pdftoppm and pdftotext read the file back.
TEST(JpegDecoder, APrintedPictureReachesThePdf) {
  const std::string dir = outputDir();
  const std::string pdf = dir + "/toolkit_picture_page.pdf";
  const std::string shot = dir + "/toolkit_picture_page";
  // Both old files go first, so that a result left by an earlier run cannot pass for this one if
  // printing or conversion fails.
  platform::ignoreOsError(platform::Env::current().deleteFile(pdf), "an earlier run's file, if any");
  platform::ignoreOsError(platform::Env::current().deleteFile(shot + ".png"), "an earlier run's file, if any");
  PageImage page;
  page.number = 1;
  PageItem picture;
  picture.type = kTypeImage;
  picture.x = 1000;  // thousandths of an inch: one inch in, two down
  picture.y = 2000;
  picture.width = 3000;
  picture.height = 2000;
  // The 60 by 40 pixels have the same 3:2 shape as the 3000 by 2000 box, so the picture fills it
  // without being stretched.
  picture.imageData = std::make_shared<const std::string>(makeJpeg(60, 40, 0, 0, 255));
  PageItem caption;
  caption.type = kTypeString;
  caption.x = 1000;
  caption.y = 4500;
  caption.width = 6000;
  caption.height = 400;
  caption.text = "Zdjęcie na wydruku";
  caption.fontName = "Arial";
  caption.fontSize = 12;
  page.items = {picture, caption};
  bool printed = false;
  // onGui waits for the work to end, so the references captured here stay valid and printed is set
  // by the next line.
  qtView().onGui([&](GuiHost* host) { printed = host->printPages({page}, pdf); });
  ASSERT_TRUE(printed);
  // At 100 dots an inch the picture covers (100, 200) to (400, 400).
  ASSERT_EQ(std::system(("pdftoppm -r 100 -png -singlefile '" + pdf + "' '" + shot + "'").c_str()), 0);
  // With -singlefile pdftoppm adds just .png to the given root, with no page number.
  QImage image(QString::fromStdString(shot + ".png"));
  ASSERT_FALSE(image.isNull());
  // Blue is expected at the centre and 10 pixels in from two opposite corners; paper in the
  // margin, 50 pixels to the right and 50 above. A shifted or wrongly scaled picture fails at
  // least one of these. The caption starts at 450 pixels down, below all the spots.
  struct Spot {
    int x, y;
    bool blue;
  } spots[] = {{250, 300, true}, {110, 210, true}, {390, 390, true}, {50, 50, false}, {450, 300, false}, {250, 150, false}};
  for (const Spot& s : spots) {
    const QColor c = image.pixelColor(s.x, s.y);
    if (s.blue) {
      EXPECT_GT(c.blue(), 200) << s.x << "," << s.y;
      EXPECT_LT(c.red(), 40) << s.x << "," << s.y;
    } else {
      EXPECT_GT(qGray(c.rgb()), 240) << s.x << "," << s.y;  // paper
    }
  }
  // The dash sends the extracted text to standard output, where the pipe picks it up without
  // another file.
  FILE* text = ::popen(("pdftotext '" + pdf + "' -").c_str(), "r");
  ASSERT_NE(text, nullptr);
  std::string words;
  char buffer[256];
  while (size_t got = std::fread(buffer, 1, sizeof buffer, text)) words.append(buffer, got);
  ::pclose(text);
  EXPECT_NE(words.find("Zdjęcie na wydruku"), std::string::npos) << words;
}

TEST(QtBackEnd, MdiFrameWithMenuAndAChildWindow) {
  registerModule("test$GUI", kModule);
  std::string dir = outputDir();
  std::string jpeg = dir + "/toolkit_picture.jpg";
  // appendToFile adds to the end, so a file left from before would keep its old picture in front
  // of the new one.
  platform::ignoreOsError(platform::Env::current().deleteFile(jpeg), "an earlier run's file, if any");
  ASSERT_EQ(platform::Env::current().appendToFile(jpeg, makeJpeg(60, 60, 0, 0, 255)), 0);

  WindowId frame = 0;
  ASSERT_EQ(openStructure("test$GUI", "P1$APPFRAME", &frame), kOk);
  setProperty(0, kPropStatusText, utf8ToAnsi("Gotowy"), 1);
  // Taken here, on the frame's thread. Inside the lambda threadNumber() would give the child's own
  // number and the signal would never reach this loop.
  int me = threadNumber();
  WindowId child = 0;
  startThread(
      [&] {
        EXPECT_EQ(openStructure("test$GUI", "P1$QUICKWINDOW", &child), kOk);
        // The rows and the two texts live on this thread's stack and are bound by address. They
        // are declared outside the event loop so that they last until it has ended and the child
        // window is closed.
        Rows rows;
        Text name(utf8ToAnsi("Wiśniewska")), phone("22 555 013");
        bindList(1, &rows);
        bindUse(4, &name);
        bindUse(8, &phone);
        setPropertyInt(11, kPropProgress, 60);
        setProperty(13, kPropFrom, utf8ToAnsi("Rozmieść strony|Szerokość strony|50%"));
        // Not one of the three choices in the list above, so the combo has to show text that was
        // set freely.
        setProperty(13, kPropText, "75%");
        setProperty(9, kPropText, jpeg);
        select(1, 3);
        display();
        // Sent after display(), so when the frame's thread gets it the child has already handed
        // over its contents.
        post(kEventTimer + 1, 0, me);
        EventLoop loop;
        while (loop.next()) {
        }
      },
      50000);
  EventLoop loop;
  while (loop.next() != kEventTimer + 1) {
  }
  // The signal says that the child's program has asked for the display, not that Qt has carried it
  // out. Waiting for the GUI queue closes that gap before the screenshot.
  qtView().sync();
  std::string shot = dir + "/toolkit_mdi_frame.png";
  ASSERT_TRUE(qtView().saveScreenshot(frame, shot));
  QImage saved(QString::fromStdString(shot));
  ASSERT_FALSE(saved.isNull());
  // The image control shows the blue picture somewhere in the frame.
  int blue = 0;
  for (int y = 0; y < saved.height(); y += 2)
    for (int x = 0; x < saved.width(); x += 2) {
      QColor c = saved.pixelColor(x, y);
      if (c.blue() > 200 && c.red() < 40 && c.green() < 40) ++blue;
    }
  // Every second pixel is sampled in both directions, about a quarter of them, so 100 hits stand
  // for some 400 blue pixels.
  EXPECT_GT(blue, 100);
  // Closing the frame closes the child first, then the frame.
  post(kEventCloseWindow);
  while (loop.next()) {
  }
  // The child's thread writes to child, a local of this test, so it must have ended before the
  // test returns.
  joinThreads();
  EXPECT_EQ(frameWindow(), 0);
}

// Compares two sizes of one font instead of fixed pixel counts, which would depend on the fonts
// and screen of the machine.
TEST(QtBackEnd, DialogUnitsFollowTheWindowFont) {
  FontMetrics small = qtView().metrics("MS Sans Serif", 8);
  FontMetrics large = qtView().metrics("MS Sans Serif", 14);
  EXPECT_GT(large.pixelsPerDluX, small.pixelsPerDluX);
  EXPECT_GT(large.pixelsPerDluY, small.pixelsPerDluY);
  EXPECT_GT(large.rowHeight, small.rowHeight);
}

TEST(QtBackEnd, MessageBoxesWithPolishCaptions) {
  std::string dir = outputDir();
  struct Case {
    const char* shot;
    const char* text;
    const char* caption;
    Icon icon;
    int buttons;       // 0: captions
    const char* captions;
    const char* press;
    int want;
  } cases[] = {
      {"toolkit_message_question.png", "Na pewno chcesz usunąć ten rekord?", "Potwierdź usuwanie", kIconQuestion,
       kButtonYes | kButtonNo, "", "Yes", kButtonYes},
      {"toolkit_message_notice.png", "Rekord został zmieniony na innej stacji roboczej.|Wciśnij OK.",
       "Rekord nie został zaktualizowany", kIconExclamation, kButtonOk, "", "OK", kButtonOk},
      {"toolkit_message_captions.png", "Czy drukować Mój Panie ?", "Pytanie ", kIconQuestion, 0, "NIE|Tak", "Tak", 2},
  };
  for (const Case& c : cases) {
    int answer = -1;
    // message() does not return until a button is pressed, so it runs on its own thread while this
    // one does the pressing. The lambda refers to c and answer, which the joinThreads() below
    // keeps valid for as long as it runs.
    startThread(
        [&] {
          // buttons & -buttons keeps the lowest set bit and so makes that button the default: a
          // mask of 12 gives 4. The branch with captions names its default by position, 1 for the
          // first.
          if (c.buttons)
            answer = message(utf8ToAnsi(c.text), utf8ToAnsi(c.caption), c.icon, c.buttons, c.buttons & -c.buttons);
          else
            answer = messageWithCaptions(utf8ToAnsi(c.text), utf8ToAnsi(c.caption), c.icon, c.captions, 1);
        },
        50000);
    bool shown = false;
    // The box comes up some time after the thread starts. Each turn lets the GUI thread finish its
    // queue and tries again, since the call returns false while no box is shown; the limit keeps a
    // box that never appears from hanging the test.
    for (int i = 0; i < 100000 && !shown; ++i) {
      qtView().sync();
      shown = qtView().saveMessageBoxScreenshot(dir + "/" + c.shot);
    }
    ASSERT_TRUE(shown) << c.shot;
    EXPECT_TRUE(qtView().pressMessageBoxButton(c.press)) << c.shot;
    joinThreads();
    // With own captions the answer is the position in the list, so Tak in NIE|Tak gives 2;
    // otherwise it is the button's constant.
    EXPECT_EQ(answer, c.want) << c.shot;
  }
}

TEST(QtBackEnd, PopupMenuAnswersTheChosenNumber) {
  std::string dir = outputDir();
  int answer = -1;
  // Separators and submenu titles take no number: Dopisz is 1, Popraw 2, Usuń 3, Nazwa 4 and
  // Telefon 5. The tilde makes Popraw unavailable.
  startThread([&] { answer = popup(utf8ToAnsi("&Dopisz|~&Popraw|-|&Usuń|Widok{Nazwa|Telefon}")); }, 50000);
  bool shown = false;
  for (int i = 0; i < 100000 && !shown; ++i) {
    qtView().sync();
    shown = qtView().savePopupScreenshot(dir + "/toolkit_popup.png");
  }
  ASSERT_TRUE(shown);
  // The refused choice must leave the menu open, or the next line would find nothing to choose
  // from.
  EXPECT_FALSE(qtView().choosePopupItem(2));  // unavailable
  EXPECT_TRUE(qtView().choosePopupItem(5));   // "Telefon" in the submenu
  joinThreads();
  EXPECT_EQ(answer, 5);
}

TEST(QtBackEnd, ReportPagesBecomeImagesAndPrintIntoPdf) {
  constexpr const char* kReport = R"(
report "P1$REPORT" {
  font "Arial CE" 8
  area 1000 1540 6000 7460
  header 2 at 1000 1000 6000 540 {
    string 3 at 0 20 6000 220 text "Wydruk z pliku test wg klucza TEST:Keyname" center font "Arial CE" 12 bold
    box 4 at 0 260 6000 280
    string 5 at 50 310 2900 170 text "name"
    string 6 at 3050 310 2900 170 text "phone"
    line 7 at 3000 260 0 280
  }
  detail 1 size 6000 280 {
    string 8 at 50 50 2900 170 use "TEST:NAME" picture "@s30"
    string 9 at 3050 50 2900 170 use "TEST:PHONE" picture "@s30"
    line 10 at 50 280 5900 0
  }
  footer 11 at 1000 9000 6000 219 { string 12 at 5250 30 700 135 picture "pStrona <<<#p" pagenumber right }
}
)";
  registerModule("test$TEST003", kReport);
  std::string dir = outputDir();
  Report report;
  ASSERT_EQ(report.load("test$TEST003", "P1$REPORT"), kOk);
  Text name(""), phone("");
  EXPECT_EQ(report.bindUse(8, &name), kOk);
  EXPECT_EQ(report.bindUse(9, &phone), kOk);
  // Names the page file by page number. Page 1 must give the same name that is opened below.
  report.setPageNamer([&](int n) { return dir + "/toolkit_report_page" + std::to_string(n) + ".svg"; });
  ASSERT_EQ(report.open(), kOk);
  const char* names[] = {"Kowalski", "Nowak", "Wiśniewska", "Żółkiewski"};
  // The bound texts are changed in place before each print, which reads them anew. Four details of
  // 280 take 1120 of the area's 7460 thousandths of an inch, so all of them land on page 1.
  for (int i = 0; i < 4; ++i) {
    name.value = utf8ToAnsi(names[i]);
    phone.value = "22 555 01" + std::to_string(i);
    ASSERT_EQ(report.print(1), kOk);
  }
  // Completes page 1, whose file is read next while the report is still open; closing the report
  // removes it.
  ASSERT_EQ(report.endPage(), kOk);
  // The page file stays for the screenshot; a copy of it goes under the test output.
  std::string page = dir + "/toolkit_report_page1.svg";
  QFile pageFile(QString::fromStdString(page));
  ASSERT_TRUE(pageFile.open(QIODevice::ReadOnly));
  std::string svg = pageFile.readAll().toStdString();
  ASSERT_NE(svg.find("<svg"), std::string::npos);
  // Drawn from its vectors at the zoom shown, the page stays sharp: at 300 % its edges
  // have few grey pixels, where the 100 % picture enlarged three times blurs.
  auto draw = [&](double zoom) {
    // 850 by 1100 pixels is a page of 8.5 by 11 inches at 100 dots an inch; a zoom of 3 gives 2550
    // by 3300.
    QImage image(static_cast<int>(850 * zoom), static_cast<int>(1100 * zoom), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    EXPECT_TRUE(paintPageFile(&painter, svg, QRectF(0, 0, image.width(), image.height())));
    return image;
  };
  // Grey pixels (96 to 223) for each dark one (below 96), with anything lighter counted as paper:
  // 300 grey and 100 dark give 3. Smeared edges raise the figure. A picture with nothing dark gets
  // 1e9, so a blank page cannot pass as sharp.
  auto blur = [](const QImage& image) {
    long dark = 0, grey = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        int g = qGray(image.pixel(x, y));
        if (g < 96) ++dark;
        else if (g < 224) ++grey;
      }
    return dark ? static_cast<double>(grey) / dark : 1e9;
  };
  QImage normal = draw(1.0), zoomed = draw(3.0);
  QImage enlarged = normal.scaled(zoomed.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  EXPECT_LT(blur(zoomed), blur(enlarged) * 0.6);
  // The null painter means that bytes which are no page have to be refused before any drawing
  // starts.
  EXPECT_FALSE(paintPageFile(nullptr, "not a page", QRectF(0, 0, 10, 10)));
  // The top quarter is 2.75 inches high. The header ends at 1.54 and the four details at 2.66, so
  // the saved part shows all the rows.
  zoomed.copy(QRect(0, 0, zoomed.width() * 3 / 4, zoomed.height() / 4)).save(QString::fromStdString(dir + "/toolkit_report_page_300.png"));
  std::string pdf = dir + "/toolkit_report.pdf";
  platform::ignoreOsError(platform::Env::current().deleteFile(pdf), "an earlier run's file, if any");
  // Has to be set before close(), which is where the pages accepted by setFinishPreview(1) are
  // printed into this file.
  setPrintFile(pdf);
  report.setFinishPreview(1);
  EXPECT_EQ(report.close(), kOk);
  setPrintFile("");
  EXPECT_FALSE(platform::Env::current().fileExists(page));  // page files go with the report
  QFile out(QString::fromStdString(pdf));
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  EXPECT_TRUE(out.read(4) == "%PDF");
}


// A hundred rows; the list asks only for those it shows.
class Many : public ListSource {
 public:
  int rowCount() override { return 100; }
  void formatRow(int row, std::vector<std::string>* cells) override {
    cells->push_back("Nazwisko " + std::to_string(row));
    cells->push_back("22 555 " + std::to_string(1000 + row));
  }
};

TEST(QtBackEnd, ListKeysMouseWheelAndTabsBecomeEventsForTheProgram) {
  constexpr const char* kList = R"(
window "P1$LIST" {
  caption "Lista" size 180 150 resizable
  list 1 at 8 8 164 100 format "80L(2)|M~name~L(2)@s30@80L(2)|M~phone~L(2)@s30@" vscroll
  sheet 2 at 4 112 172 34 { tab 3 text "Jeden" tab 4 text "Dwa" }
}
)";
  registerModule("test$LIST", kList);
  std::string dir = outputDir();
  struct Seen {
    int event, control, row, key;
    bool operator==(const Seen&) const = default;
  };
  // Needs no lock: the program's thread alone adds to it, and this thread reads it after
  // joinThreads(). The mutex is for w and thread, which are read while the other thread is
  // running.
  std::vector<Seen> seen;
  std::mutex mutex;
  std::condition_variable cv;
  WindowId w = 0;
  int thread = 0;
  startThread(
      [&] {
        WindowId opened = 0;
        EXPECT_EQ(openStructure("test$LIST", "P1$LIST", &opened), kOk);
        Many rows;
        bindList(1, &rows);
        // Makes the double click arrive as kEventAlertKey, which the list of expected events
        // relies on.
        alert(1, kMouseLeft2);
        select(1, 1);
        display();
        {
          // Published after display(), so input is not sent before the window has been asked for.
          // Both values are set under one lock, so seeing w also means thread is valid.
          std::lock_guard<std::mutex> lock(mutex);
          w = opened;
          thread = threadNumber();
        }
        cv.notify_all();
        EventLoop loop;
        for (int e; (e = loop.next()) != 0;) {
          // The test's own stop signal, which ends the loop before it can be recorded.
          if (e == kEventTimer + 2) break;
          if (e == kEventSelected || e == kEventGainFocus || e == kEventLoseFocus || e == kEventMouseIn ||
              e == kEventMouseOut)
            continue;  // these follow the platform's focus and pointer
          // choice() is asked for just when a control is concerned; window events record row 0.
          // The event's details are read at once, before the next call to next() moves on.
          seen.push_back({e, field(), field() ? choice() : 0, keyCode()});
        }
        // The loop was left by break with the window still open, so it has to be closed here.
        closeWindow();
      },
      50000);
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The condition also covers a notify that came before this wait began.
    cv.wait(lock, [&] { return w != 0; });
  }
  QtView& view = qtView();
  view.sync();
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_Down));
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_Up));
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_Up));
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_PageDown));
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_PageUp));
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_End, Qt::ControlModifier));
  ASSERT_TRUE(view.sendKey(w, 1, Qt::Key_Home, Qt::ControlModifier));
  ASSERT_TRUE(view.sendListMouse(w, 1, 0, 4));  // wheel down
  // Shown rows count from 0 and choice() from 1, so row 2 here is expected as 3 below.
  ASSERT_TRUE(view.sendListMouse(w, 1, 2, kMouseLeft));
  ASSERT_TRUE(view.sendListMouse(w, 1, 2, kMouseLeft2));
  ASSERT_TRUE(view.sendListMouse(w, 1, 0, kMouseRightUp));
  ASSERT_TRUE(view.chooseTab(w, 2, 2));
  view.sync();
  ASSERT_TRUE(view.saveScreenshot(w, dir + "/toolkit_list_keys.png"));
  // Posted after the input has gone through the GUI thread, so that the stop signal comes behind
  // the events it caused.
  post(kEventTimer + 2, 0, thread);
  joinThreads();
  const int ctrl = kKeyCtrl;
  // The order follows the calls above, after the two events of opening. keyCode() keeps its last
  // value when an action brings no key, so the tab events still carry the right click that came
  // before them.
  std::vector<Seen> want = {
      {kEventOpenWindow, 0, 0, 0},
      {kEventSized, 0, 0, 0},
      {kEventNewSelection, 1, 2, kKeyDown},
      {kEventNewSelection, 1, 1, kKeyUp},
      {kEventScrollUp, 1, 1, kKeyUp},  // the top row on show: the program scrolls
      {kEventPageDown, 1, 1, kKeyPageDown},
      {kEventPageUp, 1, 1, kKeyPageUp},
      {kEventScrollBottom, 1, 1, kKeyEnd + ctrl},
      {kEventScrollTop, 1, 1, kKeyHome + ctrl},
      {kEventScrollDown, 1, 1, kKeyHome + ctrl},  // the wheel brings no key
      {kEventNewSelection, 1, 3, kMouseLeft},
      {kEventAlertKey, 1, 3, kMouseLeft2},
      {kEventNewSelection, 1, 1, kMouseRight},
      {kEventTabChanging, 2, 1, kMouseRightUp},  // the sheet still shows tab 1
      {kEventNewSelection, 2, 2, kMouseRightUp},
  };
  // Stops the test on a different count, since the loop below indexes both lists by the expected
  // size.
  ASSERT_EQ(seen.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(seen[i].event, want[i].event) << i;
    EXPECT_EQ(seen[i].control, want[i].control) << i;
    EXPECT_EQ(seen[i].row, want[i].row) << i;
    EXPECT_EQ(seen[i].key, want[i].key) << i;
  }
}

}  // namespace
}  // namespace qv::tk::qt
