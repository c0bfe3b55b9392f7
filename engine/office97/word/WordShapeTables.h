// The shape tables of a Word drawing: their anchors come from the shape addresses by shape
// identifier, and a shape with none covers the default size.
#pragma once

#include <memory>
#include <vector>

#include "office97/drawing/ShapeProperties.h"

class OLEStream;
class Record;
class FileShapeAddress;

// The size, in twips, of a shape whose address is not found.
const MSOPOINT kWordDefaultShapeSize = {1440, 1440};

// Reads the shape tables of the records into properties; a table that cannot be read is left out.
void parseWordShapeTables(const std::vector<Record*>& records, std::vector<std::unique_ptr<Properties>>& properties,
                          OLEStream& stream, const FileShapeAddress& addresses, MSOPOINT defaultSize);
