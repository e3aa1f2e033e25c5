/*
 * Completes file names to absolute paths and copies or renames files by such names.
 * completeFileName splits off a table part, lets completePlain add the extension and the current
 * directory, and joins the table on again. copyOrMoveFile tries its target first as a directory,
 * then as a file name. Results go to the output string on success, and errors come back as numbers
 * without being posted here.
 */
#include "store/file_names.h"

#include <vector>

#include "platform/env.h"
#include "store/error_state.h"

namespace qv::store {
namespace {

// Two characters, a backslash and an exclamation mark, between a file name and the table inside
// it.
constexpr std::string_view kTableMarker = "\\!";

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string withSlashes(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Resolves "." and ".." in an absolute path and removes doubled separators.
std::string normalized(const std::string& path) {
  std::vector<std::string> parts;
  size_t at = 0;
  // The bound includes path.size(), which at most yields one empty last part that is skipped.
  // "/a/./b/../c" collects a, drops b again and gives "/a/c".
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      // At the root there is nothing left to remove, so "/../a" gives "/a".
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
  // The search starts at the last name part, so the dot in "a.b/c" is no extension. With the
  // default "dat", "data" becomes "data.dat".
  size_t dot = name.find('.', lastPart);
  size_t lastDot = name.rfind('.');
  bool hasExtension = dot != std::string::npos && lastDot >= lastPart;
  if (hasExtension && lastDot + 1 == name.size()) {
    // A name that ends in "." has the explicit empty extension.
    name.pop_back();
    // "data." ends up as "data" with no extension, unless replacing is asked for, which gives
    // "data.dat".
    if (!replaceExtension) return;
    hasExtension = false;
  }
  if (hasExtension && replaceExtension) {
    // Cuts at the last dot, so "a.b.old" becomes "a.b.dat". With an empty default the old
    // extension is just removed.
    name.erase(lastDot);
    hasExtension = false;
  }
  if (!hasExtension && !defaultExtension.empty()) {
    if (defaultExtension.front() != '.') name += ".";
    name += defaultExtension;
  }
}

int32_t completePlain(std::string_view given, std::string_view defaultExtension, bool replaceExtension,
                      std::string& full) {
  // The length is checked again further down, since the extension and the current directory can
  // make the name longer.
  if (given.empty() || given.size() > kMaxFileName) return ErrInvalidFilename;
  std::string name(given);
  const size_t colon = name.find(':');
  const bool hasDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
  // A single colon after a drive letter is ordinary, as in "C:/a". "host:x" and "C:a:b" count as
  // foreign.
  const bool foreignColon = colon != std::string::npos && !(hasDrive && colon == 1 && name.find(':', 2) == std::string::npos);
  const bool network = name.size() >= 2 && isSeparator(name[0]) && isSeparator(name[1]);
  if (foreignColon || network) {
    applyExtension(name, defaultExtension, replaceExtension);
    if (name.size() > kMaxFileName) return ErrInvalidFilename;
    // These names are not resolved against the current directory. A network name gets forward
    // slashes; a name that is merely foreign keeps its separators.
    full = network ? "//" + withSlashes(name.substr(2)) : name;
    return 0;
  }
  // There are no drives here: a drive letter names the one file system.
  if (hasDrive) name.erase(0, 2);
  // Without its drive "C:data" is a relative name and is completed with the current directory
  // below.
  name = withSlashes(name);
  size_t lastPart = name.rfind('/');
  std::string base = lastPart == std::string::npos ? name : name.substr(lastPart + 1);
  // Must come before the extension is added, which would turn "dir/" into "dir/.dat" and hide that
  // no file was named.
  if (base.empty() || base == "." || base == "..") return ErrInvalidFilename;
  applyExtension(name, defaultExtension, replaceExtension);
  if (name.front() != '/') {
    std::string current;
    platform::OsError error = platform::Env::current().currentDirectory(&current);
    if (error != 0) return ErrSystemBase + error;
    name = current + "/" + name;
  }
  std::string result = normalized(name);
  if (result.size() > kMaxFileName) return ErrInvalidFilename;
  full = std::move(result);
  return 0;
}

}  // namespace

bool namesDirectory(std::string_view name) {
  if (name.empty()) return false;
  return platform::Env::current().isDirectory(withSlashes(name));
}

void splitTableName(std::string_view name, std::string& file, std::string& table) {
  size_t at = 0;
  while ((at = name.find(kTableMarker, at)) != std::string_view::npos) {
    // If the text before the marker is a directory, its backslash is a separator and the next name
    // starts with "!". With a directory "dir", "dir\!data\!items" therefore gives file "dir\!data"
    // and table "items".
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

int32_t completeFileName(std::string_view name, std::string_view defaultExtension, bool replaceExtension,
                         std::string& full) {
  std::string file, table;
  splitTableName(name, file, table);
  // The sizes differ as soon as a marker was split off, even when the table after it is empty, so
  // the marker is kept in the result.
  const bool marked = file.size() != name.size();
  std::string completed;
  // Just the file part is completed, so the extension lands before the marker: "data\!items" ends
  // in "data.dat\!items".
  int32_t result = completePlain(file, defaultExtension, replaceExtension, completed);
  if (result != 0) return result;
  if (marked) {
    completed += kTableMarker;
    completed += table;
    if (completed.size() > kMaxFileName) return ErrInvalidFilename;
  }
  full = std::move(completed);
  return 0;
}

int32_t copyOrMoveFile(std::string_view source, std::string_view target, bool rename) {
  platform::Env& env = platform::Env::current();
  const std::string from = withSlashes(source);
  const size_t slash = from.rfind('/');
  const std::string sourceName = slash == std::string::npos ? from : from.substr(slash + 1);
  const size_t dot = sourceName.rfind('.');
  const std::string sourceExtension = dot == std::string::npos ? "" : sourceName.substr(dot);

  auto attempt = [&](const std::string& to) -> int32_t {
    platform::OsError error;
    if (rename) {
      error = env.renameFile(from, to, false);
      if (error == 0) return 0;
      // These two errors pass through unchanged; other rename failures are reported as access
      // denied.
      if (error == ErrFileNotFound || error == ErrPathNotFound) return error;
      return ErrAccessDenied;
    }
    platform::FileId a, b;
    // Copying a file onto itself counts as done. A target that does not exist yet has no identity,
    // so the copy goes ahead.
    if (env.fileIdentity(from, &a) == 0 && env.fileIdentity(to, &b) == 0 && a == b) return 0;
    error = env.copyFile(from, to, false);
    if (error == 0) return 0;
    if (error == ErrPathNotFound || error == 123) return ErrInvalidFilename;
    return error;
  };

  std::string asDirectory(target);
  if (!asDirectory.empty() && asDirectory.back() == ':') {
    // A bare drive gets "./", so that "C:" means the current directory; a plain "/" would lead to
    // the root.
    asDirectory += "./";
  } else if (asDirectory.empty() || !isSeparator(asDirectory.back())) {
    asDirectory += "/";
  }
  asDirectory += sourceName;
  std::string first;
  int32_t result = completePlain(asDirectory, "", false, first);
  // For source "a/x.dat" and target "backup" this tries "backup/x.dat".
  if (result == 0) result = attempt(first);
  if (result == 0) return 0;
  std::string second;
  // The second try takes the target as a file name and lends it the source's extension if it has
  // none, here "backup.dat". The error of the first try is dropped, and the caller gets the
  // outcome of this one.
  int32_t named = completePlain(target, sourceExtension, false, second);
  if (named != 0) return named;
  return attempt(second);
}

}  // namespace qv::store
