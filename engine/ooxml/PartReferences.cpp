/*
 * Keeps a two-level table, referenced part to referring part to relationship ids, that is filled
 * one reference at a time and then asked for counts or ids. Names are compared exactly as given,
 * so a caller that folds case must do so both when adding and when asking.
 */
#include "ooxml/PartReferences.h"

void PartReferences::addReference(const sdstring& referencedPart, const sdstring& referringPart, const sdstring& relId)
{
    // Missing levels are created here. An id added twice is kept twice and counts twice.
    m_references[referencedPart][referringPart].push_back(relId);
}

std::vector<sdstring> PartReferences::getMediaParts() const
{
    std::vector<sdstring> parts;
    parts.reserve(m_references.size());
    // The table is unordered, so the parts come in no particular order.
    for (const auto& entry : m_references)
        parts.push_back(entry.first);
    return parts;
}

uint32_t PartReferences::getReferenceCount(const sdstring& referencedPart) const
{
    auto found = m_references.find(referencedPart);
    if (found == m_references.end())
        return 0;
    uint32_t count = 0;
    for (const auto& from : found->second)
        count += static_cast<uint32_t>(from.second.size());
    return count;
}

uint32_t PartReferences::getReferenceCount(const sdstring& referencedPart, const sdstring& referringPart) const
{
    return static_cast<uint32_t>(getRelIds(referencedPart, referringPart).size());
}

std::vector<sdstring> PartReferences::getRelIds(const sdstring& referencedPart, const sdstring& referringPart) const
{
    auto found = m_references.find(referencedPart);
    if (found == m_references.end())
        return {};
    auto from = found->second.find(referringPart);
    return from == found->second.end() ? std::vector<sdstring>() : from->second;
}
