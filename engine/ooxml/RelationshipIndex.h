// Which parts of a package reference which media, read once from the input's
// relationships: the pictures that parts nobody read also show are found here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/OXMLPicInfo.h"
#include "ooxml/RelationshipScan.h"

namespace adapter {
class DOMDocument;
}

class PartReferences;

// How often a part names each relationship id.
typedef std::map<sdstring, uint32_t> PartReferenceCounts;

class RelationshipIndex {
public:
    // One reference (target, source part, id) per internal relationship of the scan, names
    // in ASCII lower case; false when a relationships part could not be read.
    static bool CollectReferences(const RelationshipScan& scan, PartReferences& references);
    // How often the part's attributes name each relationship id: those in the
    // relationships namespace and the relationship ids of legacy drawings.
    static PartReferenceCounts CountReferences(adapter::DOMDocument* document);

    // Every relationship of the input package, read on the first call from the archive,
    // which must hold the input package, and kept for the index's life.
    const RelationshipScan& Input(ZipCompression* archive);
    // Records which relationship ids a part just read names, while its document is at hand.
    void NoteReadPart(const sdstring& partPath, adapter::DOMDocument* document);

    // Finds the media of the uses that a part other than the uses' own parts references
    // too (or any, when a relationships part cannot be read), and remembers them.
    void FindMediaUsedElsewhere(ZipCompression* archive, const std::vector<const OXMLPicInfo*>& uses);
    bool MediaUsedElsewhereKnown() const { return m_usedElsewhereKnown; }
    bool IsMediaUsedElsewhere(const sdstring& mediaPath) const;

    // The pictures (by index) whose media some part names more often than that part has
    // uses of the picture among the given ones.
    std::set<int32_t> PicturesShownElsewhere(ZipCompression* archive, const std::vector<const OXMLPicInfo*>& uses);

private:
    std::unique_ptr<RelationshipScan> m_input;
    // The relationship ids each part read so far names, by part path.
    std::map<sdstring, PartReferenceCounts> m_readPartReferences;
    std::set<sdstring> m_usedElsewhere;
    bool m_usedElsewhereKnown = false;
};
