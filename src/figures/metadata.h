#pragma once
// Where a chart came from, in the file itself: the provenance of the results it draws
// (analysis/provenance.h), as PNG text chunks, an SVG <metadata> element and the PDF document
// information, so that a figure found later says which program, inputs, horizon and criterion
// made it. Apart from the drawing: the pixels and the vectors are as they were.
#include <string>

#include "analysis/formats.h"

// The figure's bytes with the provenance in force (Provenance) written into its metadata, the
// title kept as the figure's; as they are when no provenance is kept (Program empty) or the
// file is not of the shape the format's writer makes.
std::string WithProvenance(TFigureFormat format, std::string bytes, const std::string& title);
