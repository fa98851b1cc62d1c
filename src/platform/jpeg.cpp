#include "platform/jpeg.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t declared first

#include <jpeglib.h>

namespace {

// Pictures larger than this are refused rather than allocated.
constexpr JDIMENSION MaxSide = 8192;

struct TErrorManager {
  jpeg_error_mgr Public;
  std::jmp_buf Escape;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<TErrorManager*>(cinfo->err)->Escape, 1);
}

void OutputMessage(j_common_ptr) {}  // warnings and errors stay silent

// Everything that changes after setjmp lives in *out or *cinfo (memory, not registers), so
// it is well defined after a longjmp back here.
bool DecodeInto(const uint8_t* data, size_t size, jpeg_decompress_struct* cinfo,
                TErrorManager* errors, TDecodedImage* out) {
  cinfo->err = jpeg_std_error(&errors->Public);
  errors->Public.error_exit = ErrorExit;
  errors->Public.output_message = OutputMessage;
  if (setjmp(errors->Escape) != 0) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  cinfo->out_color_space = JCS_RGB;  // grey pictures are widened to RGB by the library
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width == 0 || cinfo->output_height == 0 || cinfo->output_width > MaxSide ||
      cinfo->output_height > MaxSide || cinfo->output_components != 3) {
    jpeg_destroy_decompress(cinfo);
    return false;
  }
  out->Width = static_cast<int32_t>(cinfo->output_width);
  out->Height = static_cast<int32_t>(cinfo->output_height);
  out->Pixels.assign(static_cast<size_t>(out->Width) * static_cast<size_t>(out->Height), 0xFF000000u);
  // The scan line buffer comes from the library's own pool, freed with the decoder on
  // every path, including an error exit.
  JSAMPARRAY rows = (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE,
                                                cinfo->output_width * 3, 1);
  while (cinfo->output_scanline < cinfo->output_height) {
    const size_t y = cinfo->output_scanline;
    if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
    const JSAMPLE* line = rows[0];
    uint32_t* pixel = out->Pixels.data() + y * static_cast<size_t>(out->Width);
    for (size_t x = 0; x < static_cast<size_t>(out->Width); ++x)
      pixel[x] = 0xFF000000u | (uint32_t{line[3 * x]} << 16) | (uint32_t{line[3 * x + 1]} << 8) |
                 uint32_t{line[3 * x + 2]};
  }
  jpeg_finish_decompress(cinfo);
  // Damaged data that the library could read past (a cut-off file, a bad marker) is only
  // a warning to it; such a picture is refused as well.
  const bool clean = errors->Public.num_warnings == 0;
  jpeg_destroy_decompress(cinfo);
  return clean;
}

}  // namespace

TDecodedImage DecodeJpeg(const uint8_t* data, size_t size) {
  TDecodedImage image;
  if (data == nullptr || size == 0) return image;
  jpeg_decompress_struct cinfo{};
  TErrorManager errors{};
  if (!DecodeInto(data, size, &cinfo, &errors, &image)) return TDecodedImage{};
  return image;
}
