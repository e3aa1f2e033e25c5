// JPEG decoding through libjpeg-turbo's decompression interface.
#pragma once

#include <string>

#include <QImage>

namespace qv::tk::qt {

// Decodes a JPEG held in memory; false (and a null image) for data that is not a
// readable JPEG.
bool decodeJpeg(const std::string& data, QImage* out);

}  // namespace qv::tk::qt
