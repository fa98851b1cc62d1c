#include "figures/metadata.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <zlib.h>

#include "analysis/provenance.h"

namespace {

void Put32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// A PNG chunk: its length, type, data and the CRC of type and data.
std::string Chunk(const char* type, const std::string& data) {
  std::string chunk;
  Put32(chunk, static_cast<uint32_t>(data.size()));
  const std::string body = std::string(type, 4) + data;
  chunk += body;
  Put32(chunk, static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                           static_cast<uInt>(body.size()))));
  return chunk;
}

// tEXt "Software" (Latin-1, the program is plain ASCII) and iTXt "Description" (UTF-8,
// uncompressed, as a command line may hold anything), right after the header chunk.
std::string PngWith(std::string bytes, const std::string& software, const std::string& json) {
  constexpr size_t header = 8 + 4 + 4 + 13 + 4;  // signature, then IHDR's length, type, data and CRC
  if (bytes.size() < header || bytes.compare(12, 4, "IHDR") != 0) return bytes;
  const std::string text = Chunk("tEXt", std::string("Software") + '\0' + software);
  const std::string international =
      Chunk("iTXt", std::string("Description") + '\0' + '\0' + '\0' + '\0' + '\0' + json);
  return bytes.insert(header, text + international);
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

// A <metadata> element after the description Qt writes (or the opening tag).
std::string SvgWith(std::string bytes, const std::string& json) {
  size_t at = bytes.find("</desc>");
  if (at != std::string::npos) {
    at += 7;
  } else {
    at = bytes.find("<svg");
    at = at == std::string::npos ? at : bytes.find('>', at);
    if (at == std::string::npos) return bytes;
    ++at;
  }
  return bytes.insert(at, "\n<metadata id=\"provenance\">" + XmlText(json) + "</metadata>");
}

// A PDF text string as UTF-16BE with its byte order mark, in hex: any text, no escapes.
std::string PdfText(const std::string& utf8) {
  std::string hex = "<FEFF";
  char unit[8];
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t code = c;
    size_t length = 1;
    if (c >= 0xf0) code = c & 0x07, length = 4;
    else if (c >= 0xe0) code = c & 0x0f, length = 3;
    else if (c >= 0xc0) code = c & 0x1f, length = 2;
    if (i + length > utf8.size()) length = 1, code = 0xfffd;
    for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
    i += length;
    if (code >= 0x10000) {
      code -= 0x10000;
      std::snprintf(unit, sizeof unit, "%04X", 0xd800 + (code >> 10));
      hex += unit;
      code = 0xdc00 + (code & 0x3ff);
    }
    std::snprintf(unit, sizeof unit, "%04X", code);
    hex += unit;
  }
  return hex + ">";
}

// The number after `key` in the last trailer, -1 when there is none.
long TrailerNumber(const std::string& bytes, size_t trailer, const char* key) {
  const size_t at = bytes.find(key, trailer);
  if (at == std::string::npos) return -1;
  return std::strtol(bytes.c_str() + at + std::char_traits<char>::length(key), nullptr, 10);
}

// An incremental update, as PDF provides for changing a finished file: a new document
// information dictionary, its cross-reference section and a trailer pointing back at the
// file's own.
std::string PdfWith(std::string bytes, const std::string& title, const std::string& creator, const std::string& json) {
  const size_t trailer = bytes.rfind("trailer");
  const size_t start = bytes.rfind("startxref");
  if (trailer == std::string::npos || start == std::string::npos || start < trailer) return bytes;
  const long size = TrailerNumber(bytes, trailer, "/Size"), root = TrailerNumber(bytes, trailer, "/Root");
  const long previous = std::strtol(bytes.c_str() + start + 9, nullptr, 10);
  if (size <= 0 || root <= 0 || previous <= 0) return bytes;
  if (bytes.back() != '\n') bytes += '\n';
  const size_t object = bytes.size();
  bytes += std::to_string(size) + " 0 obj\n<< /Title " + PdfText(title) + " /Creator " + PdfText(creator) +
           " /Subject " + PdfText(json) + " >>\nendobj\n";
  const size_t xref = bytes.size();
  char entry[32];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
  bytes += "xref\n" + std::to_string(size) + " 1\n" + entry + "trailer\n<< /Size " + std::to_string(size + 1) +
           " /Root " + std::to_string(root) + " 0 R /Info " + std::to_string(size) + " 0 R /Prev " +
           std::to_string(previous) + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return bytes;
}

}  // namespace

std::string WithProvenance(TFigureFormat format, std::string bytes, const std::string& title) {
  if (Provenance.Program.empty() || bytes.empty()) return bytes;
  const std::string json = ProvenanceJson(Provenance);
  const std::string program = Provenance.Program + " " + Provenance.Version;
  switch (format) {
    case TFigureFormat::Png: return PngWith(std::move(bytes), program, json);
    case TFigureFormat::Svg: return SvgWith(std::move(bytes), json);
    case TFigureFormat::Pdf: return PdfWith(std::move(bytes), title, program, json);
  }
  return bytes;
}
