#pragma once
// The file formats a picture or a video is written in, named by the file's extension.
#include <optional>
#include <string>

enum class TFigureFormat { Png, Svg, Pdf };
enum class TVideoFormat { Mp4, WebM };
// How a video keeps every one-pixel line: each picture doubled in both directions (pixels
// repeated) in 4:2:0 colour, which every player takes; or at its own size in 4:4:4 colour,
// smaller and quicker to make, which many players cannot play.
enum class TVideoColour { Doubled420, Full444 };

// The format named by a path's extension (case-insensitive); "-" is the first format
// (PNG, MP4). None for any other extension.
std::optional<TFigureFormat> FigureFormatOf(const std::string& path);
std::optional<TVideoFormat> VideoFormatOf(const std::string& path);

// "png, svg or pdf" and "mp4 or webm", for messages.
extern const char* const FigureExtensions;
extern const char* const VideoExtensions;
