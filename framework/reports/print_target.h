#pragma once
// Where a report's pages are printed: on the printer chosen in printer set-up, or, when
// the system has no printer, into a PDF file. The PDF file's name and place are kept in
// the settings file (the user may change them there) and told to the user after each
// printing.

#include <string>
#include <string_view>

#include "framework/data/settings_file.h"
#include "toolkit/report.h"

namespace qv::framework {

inline constexpr const char* kPrintSection = "_Wydruk_";
inline constexpr const char* kPrintFileKey = "PlikPDF";
inline constexpr const char* kPrintFileName = "wydruk.pdf";

class PrintTarget {
 public:
  // settings: where the PDF file's name is kept, or none.
  explicit PrintTarget(SettingsFile* settings = nullptr) : settings_(settings) {}

  // The PDF file used when there is no printer: the one kept in the settings file, else
  // "wydruk.pdf" in the user's home directory (which is then kept).
  std::string pdfFile();
  // Points the report at the printer or at the PDF file; returns the PDF file, "" for the
  // printer.
  std::string prepare(tk::Report& report);
  // After the report printed into `pdfFile`: tells the user where the pages went.
  void tellUser(const std::string& pdfFile);

 private:
  SettingsFile* settings_;
};

}  // namespace qv::framework
