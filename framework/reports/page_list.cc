/*
 * Tests page numbers against a list of single pages and ranges such as "1,3-5", and removes page
 * images together with their files. Pages count from 1, so page n is entry n - 1 of the images.
 */
#include "framework/reports/page_list.h"

#include <charconv>

#include "platform/env.h"
#include "store/file_names.h"

namespace qv::framework {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A whole positive number, nothing else.
bool number(std::string_view s, long long* out) {
  s = trim(s);
  // Twelve digits always fit a long long, so the conversion cannot overflow.
  if (s.empty() || s.size() > 12) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// "2-4" holds pages 2 to 4, while "4-2" and "-3" hold none.
bool itemHolds(std::string_view item, int page) {
  long long low = 0, high = 0;
  size_t dash = item.find('-');
  if (dash == std::string_view::npos) return number(item, &low) && low == page;
  if (!number(item.substr(0, dash), &low) || !number(item.substr(dash + 1), &high)) return false;
  return low >= 1 && low <= high && page >= low && page <= high;
}

}  // namespace

bool pageListed(std::string_view list, int page) {
  while (true) {
    size_t comma = list.find(',');
    // Without a comma, substr takes the whole rest as the last item.
    if (itemHolds(list.substr(0, comma), page)) return true;
    if (comma == std::string_view::npos) return false;
    list.remove_prefix(comma + 1);
  }
}

std::string allPages(int pageCount) { return "1-" + std::to_string(pageCount); }

bool dropPageImage(int page, std::vector<std::string>* images) {
  if (page < 1 || page > static_cast<int>(images->size())) return false;
  std::string& name = (*images)[static_cast<size_t>(page - 1)];
  std::string path;
  // Names are as the report engine gave them (ANSI, "\" or "/").
  if (store::completeFileName(name, "", false, path) == 0) (void)platform::Env::current().deleteFile(path);
  // The entry goes even if its file name could not be completed or the file not deleted.
  images->erase(images->begin() + (page - 1));
  return true;
}

int dropUnlistedPages(std::string_view list, std::vector<std::string>* images) {
  int dropped = 0;
  // Goes from the last page down, because removing an entry renumbers those after it.
  for (int n = static_cast<int>(images->size()); n >= 1; --n)
    if (!pageListed(list, n) && dropPageImage(n, images)) ++dropped;
  return dropped;
}

}  // namespace qv::framework
