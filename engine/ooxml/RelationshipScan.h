// Every relationship of every relationships part of a package, read in one pass.
#pragma once

#include <vector>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"

class RelationshipScan {
public:
    // One relationship as its part writes it (attributes absent: empty).
    struct Entry {
        sdstring id;
        sdstring target;
        sdstring targetMode;
    };
    struct Part {
        sdstring name;
        // False when the part is no readable XML; it may then name any part.
        bool readable = true;
        std::vector<Entry> entries;
    };

    // Reads every entry whose name ends in ".rels" in any ASCII case, in archive order.
    explicit RelationshipScan(ZipCompression* archive);

    const std::vector<Part>& Parts() const { return m_parts; }

private:
    std::vector<Part> m_parts;
};
