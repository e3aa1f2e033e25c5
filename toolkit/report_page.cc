/*
 * Writes a page as plain text and recognises image and page files by their leading bytes, without
 * decoding them. describePage produces the "PAGE " format that pageExtensionOf and imageSize look
 * for, so a change to its first line must be made in the three functions together. The byte
 * readers do no bounds checks; imageSize tests the length before it calls them.
 */
#include "toolkit/report_page.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "toolkit/control_types.h"

namespace qv::tk {

namespace {
const char* kindName(int type) {
  switch (type) {
    case kTypeString: return "STRING";
    case kTypeBox: return "BOX";
    case kTypeLine: return "LINE";
    case kTypeImage: return "IMAGE";
    default: return "ITEM";
  }
}

uint32_t be32(const std::string& d, size_t at) {
  return (static_cast<uint32_t>(static_cast<unsigned char>(d[at])) << 24) |
         (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 1])) << 16) |
         (static_cast<uint32_t>(static_cast<unsigned char>(d[at + 2])) << 8) |
         static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3]));
}
int be16(const std::string& d, size_t at) {
  return (static_cast<unsigned char>(d[at]) << 8) | static_cast<unsigned char>(d[at + 1]);
}
int le16(const std::string& d, size_t at) {
  return static_cast<unsigned char>(d[at]) | (static_cast<unsigned char>(d[at + 1]) << 8);
}
// The two halves are joined unsigned and converted last, so a set top bit gives a negative number,
// which the BMP height needs.
int32_t le32(const std::string& d, size_t at) {
  uint32_t v = static_cast<uint32_t>(le16(d, at)) | (static_cast<uint32_t>(le16(d, at + 2)) << 16);
  return static_cast<int32_t>(v);
}
}  // namespace

std::string describePage(const PageImage& page) {
  std::string out = "PAGE " + std::to_string(page.number) + " " + std::to_string(page.width) + " " +
                    std::to_string(page.height) + "\n";
  for (const PageItem& i : page.items) {
    // The longest line head, a six-letter kind, four eleven-character numbers and the alignment,
    // takes 56 characters. Text of unknown length is appended outside the buffer.
    char head[96];
    std::snprintf(head, sizeof head, "%s %d %d %d %d %c", kindName(i.type), i.x, i.y, i.width, i.height,
                  i.align);
    out += head;
    if (i.type == kTypeString) out += " \"" + i.text + "\"";
    if (i.type == kTypeImage) out += " " + std::to_string(i.imageData ? i.imageData->size() : 0) + " bytes";
    out += "\n";
  }
  return out;
}

std::string pageExtensionOf(const std::string& d) {
  if (d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) return "png";
  if (d.compare(0, 5, "PAGE ") == 0) return "txt";
  size_t start = d.find_first_not_of(" \t\r\n");
  if (start != std::string::npos && d.compare(start, 1, "<") == 0) {
    // An XML declaration or comment may stand before the tag, so it is searched for, but it must
    // begin within the first 4096 bytes.
    size_t svg = d.find("<svg");
    if (svg != std::string::npos && svg < 4096) return "svg";
  }
  return std::string();
}

bool imageSize(const std::string& d, int* width, int* height) {
  if (d.size() >= 24 && d.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
    *width = static_cast<int>(be32(d, 16));
    *height = static_cast<int>(be32(d, 20));
    return *width > 0 && *height > 0;
  }
  if (d.size() >= 10 && (d.compare(0, 6, "GIF87a") == 0 || d.compare(0, 6, "GIF89a") == 0)) {
    *width = le16(d, 6);
    *height = le16(d, 8);
    return *width > 0 && *height > 0;
  }
  if (d.size() >= 26 && d.compare(0, 2, "BM") == 0) {
    int32_t w = le32(d, 18), h = le32(d, 22);
    // A negative BMP height marks rows stored top down, so its sign is dropped below. INT32_MIN
    // has no positive counterpart in 32 bits and is refused first.
    if (w <= 0 || h == 0 || h == INT32_MIN) return false;
    *width = w;
    *height = h < 0 ? -h : h;
    return true;
  }
  if (d.size() >= 4 && static_cast<unsigned char>(d[0]) == 0xFF && static_cast<unsigned char>(d[1]) == 0xD8) {
    // JPEG: walk the segments to the first start-of-frame.
    size_t at = 2;
    // The furthest byte read in a round is at + 8, the low half of the width.
    while (at + 9 < d.size()) {
      if (static_cast<unsigned char>(d[at]) != 0xFF) return false;
      int marker = static_cast<unsigned char>(d[at + 1]);
      // A marker may be preceded by fill bytes of 0xFF, skipped one at a time.
      if (marker == 0xFF) {
        ++at;
        continue;
      }
      int length = be16(d, at + 2);
      // 0xC4, 0xC8 and 0xCC lie in the range of frame markers but do not start a frame, so they
      // carry no size.
      bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
      if (frame) {
        *height = be16(d, at + 5);
        *width = be16(d, at + 7);
        return *width > 0 && *height > 0;
      }
      // The length counts its own two bytes, so less than 2 is malformed.
      if (length < 2) return false;
      // The marker's two bytes are not in the length: from 2, a segment of length 16 leads to 20.
      at += 2 + static_cast<size_t>(length);
    }
    return false;
  }
  if (d.compare(0, 5, "PAGE ") == 0) {
    int n = 0, w = 0, h = 0;
    // A page of 8500 by 11000 thousandths measures 850 by 1100. A side below 10 rounds down to 0
    // and is refused.
    if (std::sscanf(d.c_str(), "PAGE %d %d %d", &n, &w, &h) == 3 && w > 0 && h > 0) {
      // A page description measures like a page drawn at 100 dots per inch.
      *width = w / 10;
      *height = h / 10;
      return *width > 0 && *height > 0;
    }
  }
  return false;
}

}  // namespace qv::tk
