/*
 * Turns a JPEG held in memory into an RGB888 QImage, one scanline at a time. decodeJpeg clears the
 * output, lets decodeInto fill a local image and hands that over only on success. A libjpeg error
 * jumps back to the setjmp in decodeInto, which frees the decompressor and returns false.
 */
#include "toolkit/qt/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace qv::tk::qt {
namespace {

struct ErrorManager {
  // Must stay the first member: onError casts the address of this base back to the whole
  // ErrorManager.
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so this leaves by longjmp.
void onError(j_common_ptr info) {
  ErrorManager* e = reinterpret_cast<ErrorManager*>(info->err);
  std::longjmp(e->jump, 1);
}

void onMessage(j_common_ptr) {}  // warnings are not printed

// Decodes into `rgb` (width * height * 3 bytes). Kept free of objects with destructors:
// a decoding error leaves it by longjmp.
bool decodeInto(const unsigned char* data, unsigned long size, QImage* image) {
  jpeg_decompress_struct info;
  ErrorManager err;
  info.err = jpeg_std_error(&err.base);
  err.base.error_exit = onError;
  err.base.output_message = onMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, size);
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // Checked before the image is allocated: at the 20000 limit it takes 20000 * 20000 * 3 bytes,
  // 1.2 GB.
  if (info.output_width == 0 || info.output_height == 0 || info.output_width > 20000 ||
      info.output_height > 20000 || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  *image = QImage(static_cast<int>(info.output_width), static_cast<int>(info.output_height), QImage::Format_RGB888);
  if (image->isNull()) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  while (info.output_scanline < info.output_height) {
    // QImage pads rows to 4 bytes (width 5 takes 16 bytes, not 15), so each row address comes from
    // scanLine.
    JSAMPROW row = image->scanLine(static_cast<int>(info.output_scanline));
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool decodeJpeg(const std::string& data, QImage* out) {
  *out = QImage();
  if (data.empty()) return false;
  QImage image;
  if (!decodeInto(reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()),
                  &image)) {
    *out = QImage();
    return false;
  }
  *out = image;
  return true;
}

}  // namespace qv::tk::qt
