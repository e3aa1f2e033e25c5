/*
 * Keeps a profile as a list of lines, each classified once as a header, an entry or neither, and
 * answers lookups by scanning that list. Names and values are not stored apart but cut out of the
 * line's text on demand, so lines nobody changes are written back with their spacing intact. A
 * section is the run of lines from its header to the next header, and lookups and edits stay
 * within that run. Changed or added lines pass through classify again, which keeps kind and text
 * in step.
 */
#include "platform/profile_text.h"

#include "platform/codepage.h"

namespace qv::platform {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Trims after cutting too, since the cut may leave a space at the end.
std::string_view cut(std::string_view name) { return trim(name.substr(0, kProfileNameMax)); }

bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const CodePage& page = ansiCodePage();
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes from 0x80 up from turning negative where char is signed.
    if (page.toUpper(static_cast<uint8_t>(a[i])) != page.toUpper(static_cast<uint8_t>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A line break inside a name or value would split the line on the next read.
std::string oneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

}  // namespace

// Meant for headers and entries, whose delimiter classify has already found. In "[ AB ]" the "]"
// is at 5, so four characters from 1 are taken and trimmed to "AB". The view points into text and
// lasts only as long as the line stays unchanged.
std::string_view ProfileText::Line::name() const {
  std::string_view t = trim(text);
  if (kind == kSection) return trim(t.substr(1, t.find(']') - 1));
  return trim(t.substr(0, t.find('=')));
}

std::string_view ProfileText::Line::value() const {
  std::string_view t = trim(text);
  // Splits at the first "=", so "a=b=c" has the value "b=c".
  std::string_view v = trim(t.substr(t.find('=') + 1));
  // The size check leaves a lone quote as it is.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

ProfileText::Line ProfileText::classify(std::string text) {
  Line line;
  line.text = std::move(text);
  std::string_view t = trim(line.text);
  size_t equals = t.find('=');
  // Headers are tested first, so "[a]=b" opens a section and is not an entry.
  if (!t.empty() && t.front() == '[' && t.find(']') != std::string_view::npos) {
    line.kind = Line::kSection;
  } else if (!t.empty() && t.front() != ';' && equals != std::string_view::npos &&
             !trim(t.substr(0, equals)).empty()) {
    line.kind = Line::kEntry;
  }
  return line;
}

ProfileText ProfileText::parse(std::string_view content) {
  ProfileText profile;
  size_t start = 0;
  // A final LF adds no empty line, and a last line without one is still taken.
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view text = content.substr(start, end - start);
    while (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    profile.lines_.push_back(classify(std::string(text)));
    start = end + 1;
  }
  return profile;
}

std::string ProfileText::serialize() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += '\n';
  }
  return out;
}

long ProfileText::findSection(std::string_view section) const {
  section = cut(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Line::kSection && sameName(lines_[i].name(), section)) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

// Returns the index after the section's last line, which is the list's size for the last section.
size_t ProfileText::sectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && lines_[i].kind != Line::kSection) ++i;
  return i;
}

std::optional<std::string> ProfileText::get(std::string_view section, std::string_view key) const {
  long header = findSection(section);
  if (header < 0) return std::nullopt;
  key = cut(key);
  size_t end = sectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind == Line::kEntry && sameName(lines_[i].name(), key)) {
      return std::string(lines_[i].value().substr(0, kProfileValueMax));
    }
  }
  return std::nullopt;
}

void ProfileText::set(std::string_view section, std::string_view key,
                      std::optional<std::string_view> value) {
  // Names are cut before the search and before storing, so a later lookup with the same long name
  // finds the entry. The value is stored in full; get shortens it.
  std::string sectionName = oneLine(cut(section));
  std::string keyName = oneLine(cut(key));
  long header = findSection(sectionName);
  // Has to precede the empty-key return below, which would otherwise swallow a request to delete a
  // section.
  if (!value && keyName.empty()) {
    if (header >= 0) {
      size_t end = sectionEnd(static_cast<size_t>(header));
      lines_.erase(lines_.begin() + header, lines_.begin() + static_cast<long>(end));
    }
    return;
  }
  if (keyName.empty()) return;  // an entry needs a name
  if (header < 0) {
    // Deleting a key from a missing section must not create the section.
    if (!value) return;
    lines_.push_back(classify("[" + sectionName + "]"));
    header = static_cast<long>(lines_.size()) - 1;
  }
  size_t end = sectionEnd(static_cast<size_t>(header));
  // Starting at the header puts the first key of an empty section right below it.
  size_t lastContent = static_cast<size_t>(header);
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind == Line::kEntry && sameName(lines_[i].name(), keyName)) {
      if (value) {
        // Keeps the name as spelled in the file: setting "xpos" to 121 over "XPos=120" gives
        // "XPos=121".
        lines_[i] = classify(std::string(lines_[i].name()) + "=" + oneLine(*value));
      } else {
        lines_.erase(lines_.begin() + static_cast<long>(i));
      }
      // Only the first match changes; after a delete, a later duplicate becomes the one that
      // counts.
      return;
    }
    // Blank lines at the section's end do not move the insertion point: in "[A]", "k2=2", "" a new
    // key goes in at index 2, before the blank.
    if (!trim(lines_[i].text).empty()) lastContent = i;
  }
  if (!value) return;
  lines_.insert(lines_.begin() + static_cast<long>(lastContent) + 1,
                classify(keyName + "=" + oneLine(*value)));
}

std::vector<std::string> ProfileText::sections() const {
  std::vector<std::string> names;
  for (const Line& line : lines_) {
    if (line.kind == Line::kSection) names.emplace_back(line.name());
  }
  return names;
}

std::vector<std::string> ProfileText::keys(std::string_view section) const {
  std::vector<std::string> names;
  long header = findSection(section);
  // A missing section gives the same empty list as one without entries.
  if (header < 0) return names;
  size_t end = sectionEnd(static_cast<size_t>(header));
  for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
    if (lines_[i].kind == Line::kEntry) names.emplace_back(lines_[i].name());
  }
  return names;
}

}  // namespace qv::platform
