/*
 * Walks a flat record list once and hands each property table found directly in a shape container
 * to a hook, together with its shape record, later siblings and combined group scale. Group scales
 * are stored as the groups are met, so parents must precede their children in the list.
 */
#include "office97/drawing/ShapeTableWalk.h"

#include <unordered_map>

#include "office97/drawing/Record.h"
#include "office97/drawing/ShapeProperties.h"

bool isDescendantOf(const Record* record, const Record* ancestor)
{
    // Starts at the parent, so a record is not its own descendant.
    for (const Record* p = record->parent(); p; p = p->parent())
        if (p == ancestor)
            return true;
    return false;
}

void walkShapeTables(OLEStream& stream, const std::vector<Record*>& list, IClientAnchorReader* anchorReader,
                     const ShapeTableHooks& hooks)
{
    std::unordered_map<const Record*, size_t> index;
    for (size_t i = 0; i < list.size(); ++i)
        index[list[i]] = i;
    struct Scale {
        double x, y;
        // The group's own shape container, which the scale loop below must recognise.
        const Record* firstChild;
    };
    std::unordered_map<const Record*, Scale> groups;
    for (size_t i = 0; i < list.size(); ++i) {
        Record* r = list[i];
        if (hooks.record)
            hooks.record(i, r);
        if (r->type() == OfficeArtSpgrContainer) {
            if (hooks.group)
                hooks.group(i);
            GroupContainer group(stream, list, i, anchorReader);
            groups[r] = {group.scaleX(), group.scaleY(), i + 1 < list.size() ? list[i + 1] : nullptr};
            continue;
        }
        if (r->type() != OfficeArtFOPT)
            continue;
        Record* shapeContainer = r->parent();
        if (!shapeContainer || shapeContainer->type() != OfficeArtSpContainer)
            continue;
        ShapeTable found;
        found.index = i;
        found.table = r;
        for (size_t j = index[shapeContainer] + 1; j < i; ++j)
            if (list[j]->parent() == shapeContainer && list[j]->type() == OfficeArtFSP)
                found.shape = list[j];
        // Stops at the first record outside the container; deeper descendants are stepped over,
        // not collected.
        for (size_t j = i + 1; j < list.size() && isDescendantOf(list[j], shapeContainer); ++j)
            if (list[j]->parent() == shapeContainer)
                found.after.push_back(list[j]);
        // A group's own shape is placed in its parent's space; the group's children are scaled.
        const Record* child = shapeContainer;
        // In an inner group of scale 0.25 within an outer one of 0.5, an ordinary shape gets
        // 0.125, while the inner group's own shape skips the 0.25 and gets 0.5.
        for (const Record* g = shapeContainer->parent(); g; child = g, g = g->parent()) {
            auto it = groups.find(g);
            if (it == groups.end() || it->second.firstChild == child)
                continue;
            found.scaleX *= it->second.x;
            found.scaleY *= it->second.y;
        }
        if (hooks.table)
            hooks.table(found);
    }
}
