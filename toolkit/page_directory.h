// The private directory that holds one running report's page files.
//
// Page files keep their short names, "page" and four digits with the extension of the
// format the back end writes ("page0007.svg"), so two reports running at once, on two
// threads or in two processes, would take each other's files if they shared a directory.
// Each report therefore writes into a directory of its own, made on first use under the
// runtime or temporary directory, readable by its user alone, and removed with whatever
// is in it when the report ends, however it ends (closed, cancelled, destroyed on an error
// path, or the process exiting).
//
// A Report owns one (Report::pageFile); a program that writes page files without a Report
// can keep its own.
#pragma once

#include <string>
#include <string_view>

namespace qv::tk {

// "page" + the number in four digits + "." + extension ("page0007.svg"). Numbers past 9999
// keep all their digits.
std::string pageFileName(int number, std::string_view extension);

class PageDirectory {
 public:
  PageDirectory() = default;
  ~PageDirectory();  // removes the directory and its files
  PageDirectory(const PageDirectory&) = delete;
  PageDirectory& operator=(const PageDirectory&) = delete;

  // Makes the directory when there is none yet; 0, or the platform's error number.
  int create();
  bool created() const { return !path_.empty(); }
  // Empty until created.
  const std::string& path() const { return path_; }
  // The full name of page n's file inside the directory (made first when missing); empty
  // when the directory cannot be made.
  std::string pageFile(int number, std::string_view extension);
  // Removes the directory with its files; the next pageFile makes a new one.
  void remove();

 private:
  std::string path_;
};

}  // namespace qv::tk
