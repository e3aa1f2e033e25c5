/*
 * Turns a name as a program wrote it into the path to open. completeFileName() first splits off a
 * table after the marker, completePlain() then adds the extension and the current directory and
 * resolves dots, and the table is put back at the end. The split has to come before the slashes
 * are changed, since that would turn the marker's backslash into "/" and hide it. The caller's
 * `full` is assigned only on success.
 */
#include "platform/file_names.h"

#include <vector>

#include "platform/env.h"

namespace qv::platform {
namespace {

constexpr std::string_view kTableMarker = "\\!";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Resolves "." and ".." in an absolute path and removes doubled separators.
std::string normalized(const std::string& path) {
  // "/a//b/./../c" collects a and b, drops b at the "..", then adds c, which gives "/a/c". A ".."
  // with nothing left to remove is ignored, so the result cannot climb above "/".
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  return out.empty() ? "/" : out;
}

// Appends or replaces the extension of the last name part of `name`.
void applyExtension(std::string& name, std::string_view defaultExtension, bool replaceExtension) {
  size_t lastPart = name.find_last_of("/\\");
  lastPart = lastPart == std::string::npos ? 0 : lastPart + 1;
  size_t dot = name.find('.', lastPart);
  size_t lastDot = name.rfind('.');
  // A dot in a directory does not count: in "a.b/c" the last part begins at index 4 and has none.
  bool hasExtension = dot != std::string::npos && lastDot >= lastPart;
  if (hasExtension && lastDot + 1 == name.size()) {
    // A name that ends in "." has the explicit empty extension.
    name.pop_back();
    if (!replaceExtension) return;
    hasExtension = false;
  }
  if (hasExtension && replaceExtension) {
    name.erase(lastDot);
    hasExtension = false;
  }
  if (!hasExtension && !defaultExtension.empty()) {
    if (defaultExtension.front() != '.') name += ".";
    name += defaultExtension;
  }
}

NameResult completePlain(std::string_view given, std::string_view defaultExtension, bool replaceExtension,
                         std::string& full) {
  if (given.empty() || given.size() > kMaxFileName) return NameResult::invalid();
  std::string name(given);
  const size_t colon = name.find(':');
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  // "C:x" has a drive's colon; "ab:c", "1:x" and "C:a:b" do not qualify and are handled with the
  // network names, with no directory added and no dots resolved.
  const bool foreignColon = colon != std::string::npos && !(hasDrive && colon == 1 && name.find(':', 2) == std::string::npos);
  const bool network = name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1]);
  if (foreignColon || network) {
    applyExtension(name, defaultExtension, replaceExtension);
    if (name.size() > kMaxFileName) return NameResult::invalid();
    full = network ? "//" + withSlashes(name.substr(2)) : name;
    return NameResult::ok();
  }
  // There are no drives here: a drive letter names the one file system.
  if (hasDrive) name.erase(0, 2);
  name = withSlashes(name);
  size_t lastPart = name.rfind('/');
  std::string base = lastPart == std::string::npos ? name : name.substr(lastPart + 1);
  // Checked before the extension is added, or "dir/" would become "dir/.QVN" and pass. A bare "C:"
  // is empty by now and is refused here too.
  if (base.empty() || base == "." || base == "..") return NameResult::invalid();
  applyExtension(name, defaultExtension, replaceExtension);
  if (name.front() != '/') {
    std::string current;
    const OsError error = Env::current().currentDirectory(&current);
    if (error != os_error::kOk) return NameResult::system(error);
    name = current + "/" + name;
  }
  std::string result = normalized(name);
  // The limit applies to the finished path, so a joined path over 259 characters still passes if
  // resolving ".." brings it down to that.
  if (result.size() > kMaxFileName) return NameResult::invalid();
  full = std::move(result);
  return NameResult::ok();
}

}  // namespace

std::string withSlashes(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

bool namesDirectory(std::string_view name) {
  if (name.empty()) return false;
  return Env::current().isDirectory(withSlashes(name));
}

void splitTableName(std::string_view name, std::string& file, std::string& table) {
  size_t at = 0;
  while ((at = name.find(kTableMarker, at)) != std::string_view::npos) {
    // After a directory, "\!" is a separator followed by a name that starts with "!", so the
    // search goes on: if "/data" is a directory and "/data/!x" is not, "/data\!x\!t" splits into
    // "/data\!x" and "t".
    if (!namesDirectory(name.substr(0, at))) {
      file = std::string(name.substr(0, at));
      table = std::string(name.substr(at + kTableMarker.size()));
      return;
    }
    at += kTableMarker.size();
  }
  file = std::string(name);
  table.clear();
}

NameResult completePath(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                        std::string& full) {
  return completePlain(name, defaultExtension, replaceExtension, full);
}

NameResult completeFileName(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                            std::string& full) {
  std::string file, table;
  splitTableName(name, file, table);
  // Compares lengths because the table may be empty: "a\!" gives the file "a" and an empty table,
  // yet keeps its marker.
  const bool marked = file.size() != name.size();
  std::string completed;
  const NameResult result = completePlain(file, defaultExtension, replaceExtension, completed);
  if (!result.isOk()) return result;
  if (marked) {
    completed += kTableMarker;
    completed += table;
    // completePlain() measured only the file part; the marker and the table count toward the limit
    // too.
    if (completed.size() > kMaxFileName) return NameResult::invalid();
  }
  full = std::move(completed);
  return NameResult::ok();
}

}  // namespace qv::platform
