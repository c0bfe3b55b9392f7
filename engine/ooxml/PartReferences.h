// Which part refers to which other part, through which relationship ids.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "sldcengine/sdstring.h"

// Answers how often a part is referred to, in total or from one part, and by which ids; an unknown
// part gives zero or an empty list.
class PartReferences {
public:
    void addReference(const sdstring& referencedPart, const sdstring& referringPart, const sdstring& relId);
    std::vector<sdstring> getMediaParts() const;
    uint32_t getReferenceCount(const sdstring& referencedPart) const;
    uint32_t getReferenceCount(const sdstring& referencedPart, const sdstring& referringPart) const;
    std::vector<sdstring> getRelIds(const sdstring& referencedPart, const sdstring& referringPart) const;

private:
    // Referenced part, then referring part, then the ids in the order they were added.
    std::unordered_map<sdstring, std::unordered_map<sdstring, std::vector<sdstring>>> m_references;
};
