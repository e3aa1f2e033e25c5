#include "platform/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "platform/codepage.h"

namespace qv::platform {
namespace {

constexpr size_t kMaxProfileBytes = 16 * 1024 * 1024;  // larger files read as empty

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string();
}

std::string configDirectory() {
  std::string dir = envOr("QV_CONFIG_DIR");
  if (!dir.empty()) return dir;
  std::string xdg = envOr("XDG_CONFIG_HOME");
  if (!xdg.empty()) return xdg + "/orvane";
  std::string home = envOr("HOME");
  return (home.empty() ? std::string(".") : home) + "/.config/orvane";
}

// mkdir -p
void makeDirectories(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') ::mkdir(dir.substr(0, i).c_str(), 0777);
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const CodePage& page = ansiCodePage();
  for (size_t i = 0; i < a.size(); ++i) {
    if (page.toUpper(static_cast<uint8_t>(a[i])) != page.toUpper(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

// One line of a profile file as read, with what it means.
struct Line {
  enum Kind { kOther, kSection, kEntry } kind = kOther;
  std::string text;  // as in the file, without the line end
  std::string_view name() const;
  std::string_view value() const;
};

std::string_view Line::name() const {
  std::string_view t = trim(text);
  if (kind == kSection) return trim(t.substr(1, t.find(']') - 1));
  return trim(t.substr(0, t.find('=')));
}

std::string_view Line::value() const {
  std::string_view t = trim(text);
  std::string_view v = trim(t.substr(t.find('=') + 1));
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

std::vector<Line> parse(const std::string& content) {
  std::vector<Line> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    Line line;
    line.text = content.substr(start, end - start);
    if (!line.text.empty() && line.text.back() == '\r') line.text.pop_back();
    std::string_view t = trim(line.text);
    if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
      line.kind = Line::kSection;
    } else if (!t.empty() && t.front() != ';' && t.find('=') != std::string_view::npos &&
               !trim(t.substr(0, t.find('='))).empty()) {
      line.kind = Line::kEntry;
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

bool readWholeFile(const std::string& path, std::string* out) {
  out->clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out->append(buffer, static_cast<size_t>(n));
    if (out->size() > kMaxProfileBytes) {
      out->clear();
      break;
    }
  }
  ::close(fd);
  return true;
}

std::vector<Line> load(std::string_view fileName) {
  std::string content;
  readWholeFile(resolveProfilePath(fileName), &content);
  return parse(content);
}

// Index of the section's header line, or -1.
long findSection(const std::vector<Line>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == Line::kSection && sameName(lines[i].name(), section)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

size_t sectionEnd(const std::vector<Line>& lines, size_t header) {
  size_t i = header + 1;
  while (i < lines.size() && lines[i].kind != Line::kSection) ++i;
  return i;
}

const Line* findEntry(const std::vector<Line>& lines, std::string_view section,
                      std::string_view key) {
  long header = findSection(lines, section);
  if (header < 0) return nullptr;
  size_t end = sectionEnd(lines, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines[i].kind == Line::kEntry && sameName(lines[i].name(), key)) return &lines[i];
  }
  return nullptr;
}

// A line break inside a name or value would split the line on the next read.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

void applyWrite(std::vector<Line>& lines, std::string_view section, std::string_view key,
                std::optional<std::string_view> value) {
  long header = findSection(lines, section);
  if (!value && key.empty()) {
    if (header >= 0) {
      lines.erase(lines.begin() + header, lines.begin() + static_cast<long>(sectionEnd(lines, header)));
    }
    return;
  }
  if (header < 0) {
    if (!value) return;
    Line h;
    h.kind = Line::kSection;
    h.text = "[" + oneLine(section) + "]";
    lines.push_back(std::move(h));
    header = static_cast<long>(lines.size()) - 1;
  }
  size_t end = sectionEnd(lines, static_cast<size_t>(header));
  size_t lastContent = static_cast<size_t>(header);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines[i].kind == Line::kEntry && sameName(lines[i].name(), key)) {
      if (value) {
        lines[i].text = std::string(lines[i].name()) + "=" + oneLine(*value);
      } else {
        lines.erase(lines.begin() + static_cast<long>(i));
      }
      return;
    }
    if (!trim(lines[i].text).empty()) lastContent = i;
  }
  if (!value) return;
  Line entry;
  entry.kind = Line::kEntry;
  entry.text = oneLine(key) + "=" + oneLine(*value);
  lines.insert(lines.begin() + static_cast<long>(lastContent) + 1, std::move(entry));
}

OsError writeAllTo(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? osErrorFromErrno(errno, OsOperation::kWrite) : os_error::kDiskFull;
    done += static_cast<size_t>(n);
  }
  return os_error::kOk;
}

// Holds the process-wide lock on "<file>.lock" (an OFD lock, so it also keeps threads
// of this process apart; the mutex spares them the descriptor).
class ProfileWriteLock {
 public:
  explicit ProfileWriteLock(const std::string& path) : guard_(mutex()) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    int rc;
    do {
      rc = ::fcntl(fd_, F_OFD_SETLKW, &fl);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~ProfileWriteLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool held() const { return fd_ >= 0; }

 private:
  static std::mutex& mutex() {
    static std::mutex* m = new std::mutex();  // never destroyed
    return *m;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

}  // namespace

std::string resolveProfilePath(std::string_view fileName) {
  if (fileName.empty()) {
    std::string winIni = envOr("QV_WIN_INI");
    return winIni.empty() ? configDirectory() + "/win.ini" : winIni;
  }
  if (fileName.find('/') != std::string_view::npos) return std::string(fileName);
  return configDirectory() + "/" + std::string(fileName);
}

std::string readProfileString(std::string_view fileName, std::string_view section,
                              std::string_view key, std::string_view defaultValue) {
  std::vector<Line> lines = load(fileName);
  const Line* entry = findEntry(lines, section, key);
  return std::string(entry ? entry->value() : defaultValue);
}

long readProfileInt(std::string_view fileName, std::string_view section, std::string_view key,
                    long defaultValue) {
  std::vector<Line> lines = load(fileName);
  const Line* entry = findEntry(lines, section, key);
  if (!entry) return defaultValue;
  std::string_view v = entry->value();
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  long result = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
    if (result > (std::numeric_limits<long>::max() - 9) / 10) break;  // no overflow
    result = result * 10 + (v[i] - '0');
  }
  return negative ? -result : result;
}

OsError writeProfileString(std::string_view fileName, std::string_view section,
                           std::string_view key, std::optional<std::string_view> value) {
  std::string path = resolveProfilePath(fileName);
  if (fileName.find('/') == std::string_view::npos) {
    size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeDirectories(path.substr(0, slash));
  }
  ProfileWriteLock lock(path);
  if (!lock.held()) return osErrorFromErrno(errno, OsOperation::kOpen);

  // Re-read under the lock, so that what another writer just stored is kept.
  std::string content;
  readWholeFile(path, &content);
  std::vector<Line> lines = parse(content);
  applyWrite(lines, section, key, value);
  std::string output;
  for (const Line& line : lines) output += line.text + "\n";

  // Write a temporary file beside the old one, make it durable, then swap it in.
  std::string temp = path + ".XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return osErrorFromErrno(errno, OsOperation::kOpen);
  struct stat st {};
  ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0644);
  OsError e = writeAllTo(fd, output);
  if (e == os_error::kOk && ::fsync(fd) != 0) e = osErrorFromErrno(errno, OsOperation::kFlush);
  ::close(fd);
  if (e == os_error::kOk && ::rename(temp.c_str(), path.c_str()) != 0) {
    e = osErrorFromErrno(errno, OsOperation::kWrite);
  }
  if (e != os_error::kOk) ::unlink(temp.c_str());
  return e;
}

std::vector<std::string> profileSectionNames(std::string_view fileName) {
  std::vector<std::string> names;
  for (const Line& line : load(fileName)) {
    if (line.kind == Line::kSection) names.emplace_back(line.name());
  }
  return names;
}

std::vector<std::string> profileSectionKeys(std::string_view fileName, std::string_view section) {
  std::vector<std::string> keys;
  std::vector<Line> lines = load(fileName);
  long header = findSection(lines, section);
  if (header < 0) return keys;
  size_t end = sectionEnd(lines, static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines[i].kind == Line::kEntry) keys.emplace_back(lines[i].name());
  }
  return keys;
}

}  // namespace qv::platform
