// Differences between two lists of TIFF tag numbers, and the compatibility verdicts on them.
#pragma once

#include <cstdint>
#include <vector>

class AnalyseTags {
public:
    // Replaces both differences: source tags missing from the destination, and
    // destination tags missing from the source, each in its list's order.
    void analyseTags(const std::vector<uint32_t>& source, const std::vector<uint32_t>& destination);

    bool areTagsInSrcNotInDest() const { return !m_srcNotInDest.empty(); }
    bool areTagsInDestNotInSrc() const { return !m_destNotInSrc.empty(); }
    // Nothing of the source is missing from the destination.
    bool areWriteTagsCompatible() const;
    // As above, and the destination adds nothing but possibly PlanarConfiguration.
    bool areReadTagsCompatible() const;
    std::vector<uint32_t> getTagsInSrcNotInDest() const { return m_srcNotInDest; }
    std::vector<uint32_t> getTagsInDestNotInSrc() const { return m_destNotInSrc; }

private:
    std::vector<uint32_t> m_source;
    std::vector<uint32_t> m_destination;
    std::vector<uint32_t> m_srcNotInDest;
    std::vector<uint32_t> m_destNotInSrc;
};
