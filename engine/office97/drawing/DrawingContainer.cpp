/*
 * Builds a flat record list from one container of a stream, then derives nesting levels and links
 * pictures to the shape tables that use them. The root is read here and its descendants by
 * readContainerChildren, which puts each parent before its children. Level numbering relies on
 * that order.
 */
#include "office97/drawing/DrawingContainer.h"

#include <algorithm>

#include "base/Exception.h"
#include "office97/OLEStream.h"
#include "office97/drawing/PictureStore.h"
#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"

void readDrawingContainer(OLEStream& s, uint64_t offset, uint64_t limit, std::vector<std::unique_ptr<Record>>& records)
{
    limit = std::min<uint64_t>(limit, s.size());
    unsigned char h[8];
    if (offset + 8 > limit)
        throw IOException(new StringErrorDetail(L"Container length overrun"));
    readAt(s, offset, h, 8);
    RecordHeader header;
    header.decode(h);
    uint64_t body = offset + 8;
    if (body + header.length > limit)
        throw IOException(new StringErrorDetail(L"Container length overrun"));
    // The list owns the record; the raw pointer stays valid when the list grows because only the
    // owning pointers move.
    std::unique_ptr<Record> root(new Record(header, static_cast<uint32_t>(body)));
    root->containerLevel(root->container() ? 1 : 0);
    Record* rootPtr = root.get();
    records.push_back(std::move(root));
    if (!rootPtr->container())
        return;
    // Each header covers 8 bytes of its own.
    const size_t cap = records.size() + header.length / 8 + 1;
    // The cap includes records already listed: a root alone in the list with length 80 gives 1 +
    // 10 + 1 = 12.
    readContainerChildren(s, rootPtr, body, body + header.length, records, cap,
                          L"more records than the container can hold");
}

void setDrawingContainerLevels(const std::vector<Record*>& records)
{
    // A parent's level must be final before its children are reached. A container inside an
    // outermost one gets 2, and a plain record gets 0.
    for (Record* r : records)
        r->containerLevel(r->container() ? (r->parent() ? r->parent()->containerLevel() + 1 : 1) : 0);
}

void associateShapeProperties(const std::vector<FileBlipStoreEntry*>& entries,
                              const std::vector<Properties*>& properties)
{
    for (size_t n = 1; n <= entries.size(); ++n) {
        FileBlipStoreEntry* entry = entries[n - 1];
        if (!entry->valid() || !entry->blip())
            continue;
        // The index n starts at 1, so entries[0] is matched as picture 1. Several tables may use
        // one picture.
        for (Properties* use : properties) {
            if (use->belongs(static_cast<uint32_t>(n)))
                entry->blip()->properties(use);
            // A tiled or pattern picture is drawn at its own pixel size.
            if (use->tiles(static_cast<uint32_t>(n)))
                entry->blip()->keepPixelSize();
        }
    }
}
