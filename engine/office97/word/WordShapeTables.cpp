/*
 * Turns the shape tables of a Word drawing into Properties objects. walkShapeTables drives two
 * hooks that share one WordClientAnchorReader, which answers an anchor by its key and not from the
 * record. Both hooks therefore set the key to a shape identifier before an anchor is read.
 */
#include "office97/word/WordShapeTables.h"

#include "base/Exception.h"
#include "office97/OLEStream.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeTableWalk.h"
#include "office97/word/WordTables.h"

namespace {

int32_t spidOf(OLEStream& stream, const Record* shape)
{
    // The identifier is the first four bytes of the shape record. A null or shorter record gives
    // 0.
    if (!shape || shape->length() < 4)
        return 0;
    unsigned char b[4];
    readAt(stream, shape->bitOffset(), b, 4);
    return static_cast<int32_t>(readU32(b));
}

} // namespace

void parseWordShapeTables(const std::vector<Record*>& list, std::vector<std::unique_ptr<Properties>>& properties,
                          OLEStream& stream, const FileShapeAddress& addresses, MSOPOINT defaultSize)
{
    WordClientAnchorReader reader(addresses, defaultSize);
    ShapeTableHooks hooks;
    // The group's own shape record names the address its anchor is read from.
    hooks.group = [&](size_t i) {
        // Looking three records ahead needs the bound check, as a group may end the list.
        if (i + 3 < list.size() && list[i + 3]->type() == OfficeArtFSP)
            reader.key(spidOf(stream, list[i + 3]));
    };
    hooks.table = [&](const ShapeTable& t) {
        try {
            reader.key(spidOf(stream, t.shape));
            properties.emplace_back(
                new Properties(stream, t.after, t.table, t.shape, defaultSize, &reader, t.scaleX, t.scaleY));
        } catch (const Exception&) {
            // This shape is left out; the others are used.
        }
    };
    walkShapeTables(stream, list, &reader, hooks);
}
