// The one walk over a drawing's records that finds each shape's property table with its shape
// record, the records after it and the scale of the groups around it.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

class OLEStream;
class Record;
class IClientAnchorReader;

// One shape's property table as the walk finds it.
struct ShapeTable {
    size_t index = 0;
    Record* table = nullptr;
    // The shape record before the table in its shape container; null when there is none.
    Record* shape = nullptr;
    // The shape container's children after the table.
    std::vector<Record*> after;
    // The product of the enclosing groups' scales; a group's own shape is not scaled by it.
    double scaleX = 1;
    double scaleY = 1;
};

// What a format does along the walk; any hook may be left empty.
struct ShapeTableHooks {
    // Every record, in list order, before the walk looks at it.
    std::function<void(size_t index, Record* record)> record;
    // A group container, before its scale is read with the anchor reader.
    std::function<void(size_t index)> group;
    // A property table whose parent is a shape container.
    std::function<void(const ShapeTable& table)> table;
};

bool isDescendantOf(const Record* record, const Record* ancestor);

// Walks the records (parents before children, in stream order) once.
void walkShapeTables(OLEStream& stream, const std::vector<Record*>& records, IClientAnchorReader* anchorReader,
                     const ShapeTableHooks& hooks);
