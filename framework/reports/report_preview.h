#pragma once
// What a report procedure needs of its preview: it is handed the list of page files the
// report writes, shows them when the report is done and says whether to print.

#include <string>
#include <string_view>
#include <vector>

#include "toolkit/report.h"

namespace qv::framework {

// The page-image list: one file name per finished page, in page order (ANSI).
class PageImageList : public tk::PageSink {
 public:
  void addPage(std::string_view fileName) override { names.emplace_back(fileName); }
  std::vector<std::string> names;
};

class ReportPreview {
 public:
  virtual ~ReportPreview() = default;
  virtual void setUpPreview(PageImageList* images) = 0;
  // 1 to print the pages left in the list, 0 not to print.
  virtual int showPreview(int zoom, int firstPage, int across, int down) = 0;
  virtual void tearDownPreview() = 0;
};

}  // namespace qv::framework
