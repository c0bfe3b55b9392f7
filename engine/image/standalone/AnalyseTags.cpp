/*
 * Compares two tag lists in both directions. analyseTags stores the two differences, and the
 * compatibility queries look only at those, so their answers describe its latest call.
 */
#include "image/standalone/AnalyseTags.h"

#include <algorithm>

namespace {

std::vector<uint32_t> missingFrom(const std::vector<uint32_t>& from, const std::vector<uint32_t>& in)
{
    std::vector<uint32_t> missing;
    for (uint32_t tag : from)
        if (std::find(in.begin(), in.end(), tag) == in.end())
            missing.push_back(tag);
    return missing;
}

const uint32_t kPlanarConfiguration = 284;

} // namespace

void AnalyseTags::analyseTags(const std::vector<uint32_t>& source, const std::vector<uint32_t>& destination)
{
    m_source = source;
    m_destination = destination;
    m_srcNotInDest = missingFrom(m_source, m_destination);
    m_destNotInSrc = missingFrom(m_destination, m_source);
}

bool AnalyseTags::areWriteTagsCompatible() const
{
    return m_srcNotInDest.empty();
}

// Stricter than the write check: source {256} with destination {256, 284} passes, but a further
// destination tag such as 277 fails.
bool AnalyseTags::areReadTagsCompatible() const
{
    if (!m_srcNotInDest.empty())
        return false;
    // The library supplies a default PlanarConfiguration when the file has none.
    return m_destNotInSrc.empty() || (m_destNotInSrc.size() == 1 && m_destNotInSrc[0] == kPlanarConfiguration);
}
