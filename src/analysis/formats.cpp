/*
 * Picks a figure or video format from a path's extension by looking it up in a small table per
 * kind; one template serves both.
 */
#include "analysis/formats.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

namespace {

template <typename Format>
struct TExtension {
  const char* Name;  // without the dot, lower case
  Format Value;
};

// The first entry is also the answer for "-", so the order matters.
constexpr TExtension<TFigureFormat> FigureTable[] = {
    {"png", TFigureFormat::Png}, {"svg", TFigureFormat::Svg}, {"pdf", TFigureFormat::Pdf}};
constexpr TExtension<TVideoFormat> VideoTable[] = {{"mp4", TVideoFormat::Mp4}, {"webm", TVideoFormat::WebM}};

// The extension after the last dot of the file's name, lower case; empty when there is none.
std::string ExtensionOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "runs.v2/out" has no extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  // tolower is undefined for negative values, hence the unsigned char.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

template <typename Format, size_t N>
std::optional<Format> Lookup(const TExtension<Format> (&table)[N], const std::string& path) {
  if (path == "-") return table[0].Value;
  const std::string extension = ExtensionOf(path);
  for (const auto& entry : table)
    if (extension == entry.Name) return entry.Value;
  return std::nullopt;
}

}  // namespace

// Written out by hand: a format added to a table must be added here too.
const char* const FigureExtensions = "png, svg or pdf";
const char* const VideoExtensions = "mp4 or webm";

std::optional<TFigureFormat> FigureFormatOf(const std::string& path) { return Lookup(FigureTable, path); }
std::optional<TVideoFormat> VideoFormatOf(const std::string& path) { return Lookup(VideoTable, path); }
