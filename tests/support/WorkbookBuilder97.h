// Small Excel 97-2003 "Workbook" streams for tests: records, drawing pieces and whole
// workbooks whose sheet positions are filled in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sldctest {

std::string biff(uint16_t type, const std::string& body);
// The body as a record of the type followed by Continue records, none longer than 8224 bytes.
std::string biffSplit(uint16_t type, const std::string& body);
// kind 0x0005 the workbook globals, 0x0010 a sheet, 0x0020 a chart.
std::string bofRecord(uint16_t kind);
std::string eofRecord();

// The drawing group: its container with a picture store holding one entry per picture record
// (each carrying its picture, its kind named by the record's type).
std::string pictureStore97(const std::vector<std::string>& pictureRecords);
// The 18 bytes of a sheet client anchor.
std::string sheetAnchor97(int16_t colL, int16_t dxL, int16_t rwT, int16_t dyT, int16_t colR, int16_t dxR, int16_t rwB,
                          int16_t dyB);
// A shape showing picture pib at the anchor, ending with its (empty) client data.
std::string sheetPictureShape97(uint32_t spid, uint32_t pib, const std::string& anchor);
// A shape with the given table entries at the anchor, ending with its (empty) client data.
std::string sheetShape97(const std::vector<std::pair<uint16_t, uint32_t>>& properties, const std::string& anchor);
// A sheet with default sizes and a drawing of one shape followed by its Obj record.
std::function<std::string(uint32_t)> sheetWithShape97(const std::string& shape);
// A sheet drawing: its container, the patriarch group and the given shape containers.
std::string sheetDrawing97(const std::string& shapes);
// An Obj record of a picture; with a formula naming the class, an embedded object kept in the
// storage of that number. Picture flag 0x0008: shown as an icon.
std::string objRecord97(uint16_t id, const std::string& className = "", uint32_t storage = 0,
                        uint16_t pictureFlags = 0x0001);

// A workbook: the globals (BOF, one BoundSheet8 per sheet, the given records, EOF) and the
// sheets, each made from its stream position.
std::string workbookStream97(const std::string& globals,
                             const std::vector<std::function<std::string(uint32_t)>>& sheets);

} // namespace sldctest
