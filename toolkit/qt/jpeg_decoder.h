// JPEG decoding through the JPEG reader Qt loads on demand, so that a program loads the
// JPEG library when it first shows a picture rather than at start.
#pragma once

#include <string>

#include <QImage>

namespace qv::tk::qt {

// Decodes a JPEG held in memory into 24-bit RGB; false (and a null image) for data that
// is not a readable JPEG or is larger than 20000 pixels either way.
bool decodeJpeg(const std::string& data, QImage* out);

}  // namespace qv::tk::qt
