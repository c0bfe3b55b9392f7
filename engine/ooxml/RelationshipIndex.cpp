/*
 * Finds which pictures of the parts already read are shown by other parts too.
 * FindMediaUsedElsewhere() judges by relationships alone, PicturesShownElsewhere() by how often
 * the parts' attributes name the ids. Both use the scan kept by Input(), and the second reuses the
 * counts saved by NoteReadPart() instead of loading those parts again. In doubt a picture counts
 * as shown elsewhere: relationships that cannot be read, or a part that fails to load, lead to
 * that answer.
 */
#include "ooxml/RelationshipIndex.h"

#include <xercesc/dom/DOMNode.hpp>
#include <xercesc/util/XMLString.hpp>

#include "base/Exception.h"
#include "base/StringUtils.h"
#include "ooxml/DOMAdapter.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PartReferences.h"
#include "ooxml/XMLPart.h"
#include "ooxml/XercesText.h"

namespace {

// Part names that differ only in ASCII case name the same part.
sdstring folded(const sdstring& text)
{
    return sdutils::sdstringutils::asciiLower(text);
}

// Sums the counts of several ids that name the same target: ids counted 2 and 1 give 3, and an id
// the part never names adds nothing.
uint32_t referencesTo(const PartReferenceCounts& counts, const std::set<sdstring>& ids)
{
    uint32_t total = 0;
    for (const sdstring& id : ids) {
        auto found = counts.find(id);
        if (found != counts.end())
            total += found->second;
    }
    return total;
}

} // namespace

bool RelationshipIndex::CollectReferences(const RelationshipScan& scan, PartReferences& references)
{
    bool readable = true;
    for (const RelationshipScan::Part& part : scan.Parts()) {
        // A relationships part that cannot be read may name any picture.
        if (!part.readable)
            readable = false;
        sdstring source = folded(OOXMLUtils::GetPartForRelsPath(part.name));
        for (const RelationshipScan::Entry& entry : part.entries) {
            // An external target lies outside the package and names none of its parts.
            if (entry.targetMode == L"External")
                continue;
            sdstring target = OOXMLUtils::GetTargetPath(part.name, entry.target);
            if (target.empty())
                continue;
            references.addReference(folded(target), source, entry.id);
        }
    }
    return readable;
}

PartReferenceCounts RelationshipIndex::CountReferences(adapter::DOMDocument* document)
{
    // One walk over the parser's own nodes, without adapters, for the parts are large.
    PartReferenceCounts counts;
    // Made once before the walk, as they are compared with every attribute.
    const adapter::XercesString relationshipsNS(OOXMLUtils::sdzNS_R);
    const adapter::XercesString legacyNS(OOXMLUtils::sdzNS_O);
    const adapter::XercesString relid(L"relid");
    xercesc::DOMNode* root = document->parserNode();
    xercesc::DOMNode* node = root;
    while (node) {
        if (node->getNodeType() == xercesc::DOMNode::ELEMENT_NODE) {
            xercesc::DOMNamedNodeMap* attributes = node->getAttributes();
            for (XMLSize_t i = 0; attributes && i < attributes->getLength(); ++i) {
                xercesc::DOMNode* attribute = attributes->item(i);
                const XMLCh* ns = attribute->getNamespaceURI();
                // In the relationships namespace any attribute name counts, r:embed as well as
                // r:id; in the legacy namespace only relid does.
                if (!xercesc::XMLString::equals(ns, relationshipsNS) &&
                    !(xercesc::XMLString::equals(ns, legacyNS) &&
                      xercesc::XMLString::equals(attribute->getLocalName(), relid)))
                    continue;
                ++counts[adapter::fromXercesText(attribute->getNodeValue())];
            }
        }
        // Depth first, in document order.
        if (xercesc::DOMNode* child = node->getFirstChild()) {
            node = child;
            continue;
        }
        // From a node without children, climbs to the nearest one with a next sibling. Reaching
        // the root ends the walk, so nothing outside the document is visited.
        while (node && node != root && !node->getNextSibling())
            node = node->getParentNode();
        node = node && node != root ? node->getNextSibling() : nullptr;
    }
    return counts;
}

const RelationshipScan& RelationshipIndex::Input(ZipCompression* archive)
{
    // Later calls return the first scan whatever archive they pass.
    if (!m_input)
        m_input.reset(new RelationshipScan(archive));
    return *m_input;
}

void RelationshipIndex::NoteReadPart(const sdstring& partPath, adapter::DOMDocument* document)
{
    // The first count of a part stays; a later call for the same path changes nothing.
    if (document && !m_readPartReferences.count(partPath))
        m_readPartReferences[partPath] = CountReferences(document);
}

void RelationshipIndex::FindMediaUsedElsewhere(ZipCompression* archive, const std::vector<const OXMLPicInfo*>& uses)
{
    // Each call replaces the answer of the one before.
    m_usedElsewhere.clear();
    // Sets, so that a part using a picture several times has its relationships counted once below.
    std::map<sdstring, std::set<sdstring>> readParts;
    for (const OXMLPicInfo* use : uses)
        if (!use->m_mediaPath.empty())
            readParts[folded(use->m_mediaPath)].insert(folded(use->m_partPath));

    PartReferences references;
    bool unreadable = !CollectReferences(Input(archive), references);
    for (const auto& media : readParts) {
        uint32_t fromReadParts = 0;
        for (const sdstring& part : media.second)
            fromReadParts += references.getReferenceCount(media.first, part);
        // Compares relationships, not uses: with three relationships to the media and two of them
        // from the uses' own parts, 3 > 2 marks it. One unreadable relationships part marks all
        // media of the uses.
        if (unreadable || references.getReferenceCount(media.first) > fromReadParts)
            m_usedElsewhere.insert(media.first);
    }
    m_usedElsewhereKnown = true;
}

bool RelationshipIndex::IsMediaUsedElsewhere(const sdstring& mediaPath) const
{
    // Folded as on insertion. The answer is also false before FindMediaUsedElsewhere() has run,
    // which MediaUsedElsewhereKnown() tells apart.
    return m_usedElsewhere.count(folded(mediaPath)) != 0;
}

std::set<int32_t> RelationshipIndex::PicturesShownElsewhere(ZipCompression* archive,
                                                            const std::vector<const OXMLPicInfo*>& uses)
{
    // Uses of each picture by part, and the pictures of each media entry.
    std::map<sdstring, std::set<int32_t>> picturesOfMedia;
    std::map<std::pair<int32_t, sdstring>, uint32_t> usesInPart;
    for (const OXMLPicInfo* use : uses) {
        // One media entry may stand for several picture indexes, and all of them are judged by it.
        picturesOfMedia[use->m_mediaPath].insert(use->m_imageIndex);
        ++usesInPart[{use->m_imageIndex, use->m_partPath}];
    }
    std::set<int32_t> keep;
    if (picturesOfMedia.empty())
        return keep;

    // Which relationship ids of which parts name each media entry.
    std::map<sdstring, std::map<sdstring, std::set<sdstring>>> idsOfPart; // part -> media -> ids
    std::set<sdstring> unreadable;
    for (const RelationshipScan::Part& rels : Input(archive).Parts()) {
        if (OOXMLUtils::GetExtension(rels.name) != L".rels")
            continue;
        sdstring source = OOXMLUtils::GetPartForRelsPath(rels.name);
        // Only the package's own relationships may lack a source part.
        if (source.empty() && rels.name != L"_rels/.rels")
            continue;
        // Relationships that cannot be read may name any picture.
        if (!rels.readable)
            unreadable.insert(source);
        for (const RelationshipScan::Entry& entry : rels.entries) {
            if (entry.targetMode == L"External")
                continue;
            sdstring target = OOXMLUtils::GetTargetPath(rels.name, entry.target);
            // Media that none of the given uses shows need no answer, and parts that name only
            // such media are not loaded.
            if (!picturesOfMedia.count(target))
                continue;
            idsOfPart[source][target].insert(entry.id);
        }
    }

    // A single unreadable relationships part keeps every picture of the uses.
    if (!unreadable.empty())
        for (const auto& media : picturesOfMedia)
            keep.insert(media.second.begin(), media.second.end());
    for (const auto& part : idsOfPart) {
        std::map<sdstring, uint32_t> references;
        try {
            // The parts the reader parsed were counted then.
            auto read = m_readPartReferences.find(part.first);
            // Declared out here because counts may refer to it after the block that fills it.
            PartReferenceCounts loaded;
            if (read == m_readPartReferences.end()) {
                XMLPart source;
                loaded = CountReferences(source.Load(archive, part.first));
            }
            const PartReferenceCounts& counts = read == m_readPartReferences.end() ? loaded : read->second;
            for (const auto& media : part.second)
                references[media.first] = referencesTo(counts, media.second);
        } catch (const Exception&) {
            // A part that is no XML may show its pictures in any way.
            for (const auto& media : part.second)
                references[media.first] = UINT32_MAX;
        }
        for (const auto& media : references)
            for (int32_t picture : picturesOfMedia[media.first]) {
                auto found = usesInPart.find({picture, part.first});
                // A part naming the media three times with two known uses gives 3 > 2, so the
                // picture is kept. Without a known use in the part one naming is enough, and
                // UINT32_MAX from a failed load exceeds any real count.
                if (media.second > (found == usesInPart.end() ? 0u : found->second))
                    keep.insert(picture);
            }
    }
    return keep;
}
