/*
 * Chooses between the printer and a PDF file for a report's pages, with an empty file name meaning
 * the printer throughout. The string that prepare() returns before the printing is the one
 * tellUser() expects after it, so callers keep it in between.
 */
#include "framework/reports/print_target.h"

#include "platform/env.h"
#include "platform/process.h"
#include "toolkit/toolkit.h"

namespace qv::framework {

std::string PrintTarget::pdfFile() {
  if (settings_) {
    std::string kept = settings_->readValueOrEmpty(kPrintSection, kPrintFileKey);
    if (!kept.empty()) return kept;
  }
  std::optional<std::string> home = platform::environmentVariable("HOME");
  // A HOME that is unset, empty or no directory gives way to the temporary directory.
  std::string dir = home && !home->empty() && platform::Env::current().isDirectory(*home) ? *home
                                                                                          : platform::tempDirectory();
  std::string file = dir + "/" + kPrintFileName;
  // The settings file refuses a name that would break it; the name is then used unkept.
  if (settings_) (void)settings_->writeValue(kPrintSection, kPrintFileKey, tk::utf8ToAnsi(file));
  return tk::utf8ToAnsi(file);
}

std::string PrintTarget::prepare(tk::Report& report) {
  tk::View* view = tk::installedView();
  // With no view installed the PDF file is chosen too.
  std::string pdf = view && view->printerInstalled() ? std::string() : pdfFile();
  report.setPrintTarget(tk::ansiToUtf8(pdf));
  return pdf;
}

void PrintTarget::tellUser(const std::string& pdfFile) {
  if (pdfFile.empty()) return;
  // "Brak drukarki. Wydruk zapisano w pliku|<file>"
  tk::message("Brak drukarki. Wydruk zapisano w pliku|" + pdfFile, "Wydruk", tk::kIconInformation);
}

}  // namespace qv::framework
