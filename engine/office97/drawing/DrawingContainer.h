// A drawing container read on its own, outside a document's record list: its records, their
// container levels, and the pictures its shape tables show.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class OLEStream;
class Record;
class Properties;
class FileBlipStoreEntry;

// Reads the container at the offset and every record inside it, none past the limit.
void readDrawingContainer(OLEStream& stream, uint64_t offset, uint64_t limit,
                          std::vector<std::unique_ptr<Record>>& records);
// Numbers the container levels of records listed parents first: 1 for an outermost container.
void setDrawingContainerLevels(const std::vector<Record*>& records);
// Gives each valid entry's picture the shape tables that show it (entries numbered from 1) and
// keeps it at its pixel size when a table tiles it.
void associateShapeProperties(const std::vector<FileBlipStoreEntry*>& entries,
                              const std::vector<Properties*>& properties);
