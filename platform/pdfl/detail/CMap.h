// Inside the layer only: the CMap of a composite font, which splits a shown string into codes
// and gives each code its CID. Predefined CMaps are read from the system's CMap files.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pdfl {
namespace detail {

// Where the system keeps the predefined CMaps, one folder per character collection.
extern const char* const kPredefinedCMapDirectory;

class CMap {
public:
    // The text of the CMap a usecmap names (empty when unknown), and the depth of nesting.
    using Resolver = std::function<std::shared_ptr<const CMap>(const std::string& name, int depth)>;

    // Identity-H and Identity-V: two-byte codes that are their own CIDs.
    static std::shared_ptr<const CMap> identity();
    // A predefined CMap by name (Identity-H and -V included); null when the system has no
    // such CMap or it cannot be read.
    static std::shared_ptr<const CMap> predefined(const std::string& name, int depth = 0,
                                                  const std::string& directory = kPredefinedCMapDirectory);
    // A CMap program's text, starting from the mappings of base (may be null); null when it
    // is damaged or names a CMap that cannot be found. Names after usecmap go to resolve.
    static std::shared_ptr<const CMap> parse(const std::string& text, std::shared_ptr<const CMap> base,
                                             const Resolver& resolve, int depth);

    // The CIDs the string's codes select; false when a part of it matches no codespace range.
    bool cidsOf(const std::string& bytes, std::set<unsigned>& cids) const;

    // Usecmap chains deeper than this are refused.
    static constexpr int kMaxDepth = 8;

private:
    struct Codespace {
        unsigned length;
        uint8_t low[4];
        uint8_t high[4];
    };
    // Non-overlapping ranges of codes of one length; the key is (length << 32) | first code.
    struct Range {
        uint64_t last;
        unsigned cid;
    };
    using RangeMap = std::map<uint64_t, Range>;
    static void assign(RangeMap& map, uint64_t first, uint64_t last, unsigned cid);
    static bool find(const RangeMap& map, uint64_t key, unsigned& cid);

    bool m_identity = false;
    std::vector<Codespace> m_codespaces;
    RangeMap m_cids;
    RangeMap m_notdefs;
};

} // namespace detail
} // namespace pdfl
