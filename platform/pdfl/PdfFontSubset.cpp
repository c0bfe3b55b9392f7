/*
 * Cuts embedded font programs down to the glyphs the document draws. UsageWalk reads the content
 * of pages, annotation appearances, forms and tiling patterns; TextReplay follows the font in use
 * through each one and hands shown strings back to the walk, which gathers codes, CIDs or glyphs
 * per font program. Only when that walk has ended without an error does subsetEmbeddedFonts
 * rewrite programs, so a content that cannot be read leaves the document unchanged. Each program
 * is then handled alone: one that cannot be followed or reduced stays whole. hasSubsetCandidates
 * is a cheaper look at the font dictionaries alone.
 */
#include "pdfl/PdfFontSubset.h"

#include "pdfl/PdfContentCache.h"
#include "pdfl/PdfDocument.h"
#include "pdfl/detail/CMap.h"
#include "pdfl/detail/FontEncodings.h"
#include "pdfl/detail/FontProgram.h"
#include "pdfl/detail/QpdfAccess.h"
#include "pdfl/detail/SimpleFontSubset.h"
#include "pdfl/detail/TextOperations.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <map>
#include <set>
#include <vector>

namespace pdfl {

namespace {

using detail::BaseEncoding;
using detail::CMap;
using detail::FontFormat;
using detail::FontProgram;

// Font programs larger than this, decoded, are left alone.
constexpr uint64_t kMaxFontBytes = 64ull * 1024 * 1024;
// Forms and patterns nested deeper than this are not walked; what they hold is then unknown.
constexpr size_t kMaxNesting = 32;
// A walk that enters more nested streams than this stops subsetting altogether.
constexpr uint64_t kMaxNestedEntries = 200000;

// How a font's codes lead to glyphs, and so which lookup is used later. The Simple kinds take one
// byte per code; the CID kinds read strings through a CMap. Unsupported also serves as the
// starting value of a program no text has used yet.
enum class FontKind { Unsupported, SimpleTrueType, SimpleOpenType, SimpleCFF, SimpleType1, CIDTrueType, CIDCFF };

// Six capitals and a plus sign at fixed places: in "/ABCDEF+Foo" the letters are at 1 to 6 and the
// plus at 7. "/Abcdef+Foo" fails on its small letters, and any name shorter than 8 characters
// fails before it is indexed.
bool isSubsetName(const std::string& name)
{
    // "ABCDEF+Name", with the leading "/" of the PDF name.
    if (name.size() < 8 || name[0] != '/' || name[7] != '+')
        return false;
    for (size_t i = 1; i < 7; ++i)
        if (name[i] < 'A' || name[i] > 'Z')
            return false;
    return true;
}

// A Type 3 font and the codes the content shows with it.
struct Type3Use {
    // Set when text is first shown with the font; an entry made only by leaveFontsAlone has no
    // font here.
    QPDFObjectHandle font;
    std::set<unsigned> codes;
    bool leaveAlone = false;
};

// One embedded program and what the content draws with it.
struct ProgramUse {
    // The font file stream. Programs are keyed by this stream's object number, so fonts that share
    // one program share one record and their glyphs are united.
    QPDFObjectHandle stream;
    FontKind kind = FontKind::Unsupported;
    // Once set it is never cleared: a single use that cannot be followed is enough to keep the
    // whole program, whatever other uses are found before or after it.
    bool leaveAlone = false;
    // Composite fonts: the glyphs found (TrueType outlines, through the CIDToGIDMap), or the
    // CIDs shown (CFF outlines, whose program's charset gives the glyphs).
    std::set<unsigned> glyphs;
    std::set<unsigned> cids;
    // Simple fonts: per font dictionary, the codes shown.
    std::vector<std::pair<QPDFObjectHandle, std::set<unsigned>>> simpleUses;
    // Every font dictionary (and composite parent) that names the program.
    std::vector<QPDFObjectHandle> names;
};

// The replay and the walk call each other: a drawn form goes to the walk, which starts a new
// replay for it. TextReplay::run therefore has its body after both classes.
class UsageWalk;

// A shared parse of a form decodes only the general filters; a stream with others is read
// here, as it always was.
bool sharedParseReads(QPDFObjectHandle stream)
{
    QPDFObjectHandle filter = stream.getDict().getKey("/Filter");
    if (filter.isNull())
        return true;
    // A single name and an array are treated alike. [/ASCII85Decode /FlateDecode] passes, while
    // [/FlateDecode /DCTDecode] fails on its second entry; an entry that is not a name fails too.
    std::vector<QPDFObjectHandle> names =
        filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle>{filter};
    for (QPDFObjectHandle& name : names) {
        if (!name.isName())
            return false;
        const std::string n = name.getName();
        if (n != "/FlateDecode" && n != "/Fl" && n != "/LZWDecode" && n != "/LZW" && n != "/ASCII85Decode" &&
            n != "/A85" && n != "/ASCIIHexDecode" && n != "/AHx")
            return false;
    }
    return true;
}

// Reads a content's text operators with the resources and the font in use where it is drawn.
class TextReplay {
public:
    TextReplay(UsageWalk& walk, QPDFObjectHandle resources, QPDFObjectHandle font, size_t depth)
        : m_walk(walk), m_resources(resources), m_font(font), m_depth(depth)
    {
    }
    void run(const std::vector<TextOperation>& operations);

private:
    // Looks a name up in one resource category. A missing dictionary, category or name gives null
    // instead of an error, and the callers test the type of what they get before using it.
    QPDFObjectHandle resource(const char* category, const std::string& name)
    {
        if (!m_resources.isDictionary())
            return QPDFObjectHandle::newNull();
        QPDFObjectHandle group = m_resources.getKey(category);
        return group.isDictionary() ? group.getKey(name) : QPDFObjectHandle::newNull();
    }

    UsageWalk& m_walk;
    QPDFObjectHandle m_resources;
    QPDFObjectHandle m_font;
    size_t m_depth;
    // The fonts kept by save operators, innermost last. The font is the only part of the graphics
    // state that matters here.
    std::vector<QPDFObjectHandle> m_saved;
};

// The text operators of a stream parsed here, for a walk without parsed contents to share
// and for a stream they could not read.
class TextCollector : public QPDFObjectHandle::ParserCallbacks {
public:
    // Objects arrive one by one, operands before their operator, so they are collected until an
    // operator comes and dropped once it has been handled. Between BI and EI everything is
    // skipped, or the keys and data of an inline image would be taken for operands of the next
    // operator.
    void handleObject(QPDFObjectHandle object, size_t, size_t) override
    {
        if (m_inline) {
            if (object.isOperator() && object.getOperatorValue() == "EI")
                m_inline = false;
            return;
        }
        if (!object.isOperator()) {
            m_operands.push_back(object);
            return;
        }
        m_operator = object.getOperatorValue();
        if (m_operator == "BI")
            m_inline = true;
        else
            detail::recordTextOperation(m_operator, m_operands, operations);
        m_operands.clear();
    }
    void handleEOF() override { }

    std::vector<TextOperation> operations;

private:
    std::vector<QPDFObjectHandle> m_operands;
    std::string m_operator;
    bool m_inline = false;
};

// Gathers what the content draws with each font program. It reads only and changes no object,
// which lets the caller drop the whole result when a content fails. Forms are walked again each
// time they are drawn, since the font they inherit may differ from one drawing to the next.
class UsageWalk {
public:
    UsageWalk(Document& document, ContentCache* contents)
        : m_document(document), m_qpdf(DocumentAccess::qpdf(document)), m_contents(contents)
    {
    }

    // Visits each page's content first, then the patterns of its resources, then its annotations'
    // appearances. Text in any of them counts as use; a place left out here would lose its glyphs
    // in the subset.
    void run()
    {
        QPDFPageDocumentHelper pages(m_qpdf);
        int index = 0;
        for (QPDFPageObjectHelper& page : pages.getAllPages()) {
            QPDFObjectHandle resources = page.getAttribute("/Resources", false);
            const std::vector<TextOperation>* operations = nullptr;
            if (m_contents && index < m_document.pageCount() &&
                ObjectAccess::handle(m_document.page(index)).isSameObjectAs(page.getObjectHandle())) {
                // A content the shared parse refused (beyond its bounds, or damaged) is not read
                // again by the library's parser, which would hold all of it: no font is subset.
                operations = &m_contents->page(index).textOperations();
            }
            // Stays empty when the shared parse serves the page. It is used when there is no
            // cache, or when the document's page at this index is not the same object as the one
            // the page helper lists.
            TextCollector collector;
            if (!operations) {
                page.parseContents(&collector);
                operations = &collector.operations;
            }
            // A page starts with no font selected, so text shown before the first font operator is
            // ignored by use.
            TextReplay(*this, resources, QPDFObjectHandle::newNull(), 0).run(*operations);
            ++index;
            walkResources(resources, 0);
            QPDFObjectHandle annots = page.getObjectHandle().getKey("/Annots");
            if (annots.isArray())
                for (QPDFObjectHandle annot : annots.getArrayAsVector())
                    if (annot.isDictionary())
                        walkAppearances(annot.getKey("/AP"));
        }
        // Fields may be redrawn by a viewer with any character of their fonts.
        QPDFObjectHandle form = m_qpdf.getRoot().getKey("/AcroForm");
        if (form.isDictionary())
            leaveFontsAlone(form.getKey("/DR"));
    }

    // A nested content stream drawn with the resources and the font in use.
    void walkStream(QPDFObjectHandle stream, QPDFObjectHandle enclosing, QPDFObjectHandle font, size_t depth)
    {
        if (!stream.isStream())
            return;
        // The depth is tested first, then the entry is counted. Forms that each draw the next one
        // twice double the work at every level, 2 to the 20th entries after 20 levels, so the
        // depth limit alone would not bound the walk. Throwing ends the whole walk, since glyphs
        // in the content not read would be unknown.
        if (depth >= kMaxNesting || ++m_entries > kMaxNestedEntries)
            throw Error(kErrorBadPageContent, "content nested too deeply to know its text");
        QPDFObjGen id = stream.getObjGen();
        // The stream is already being walked further up, so it draws itself. Its text is being
        // collected there, and entering again would not end.
        if (m_path.count(id))
            return;
        QPDFObjectHandle own = stream.getDict().getKey("/Resources");
        // A form without resources of its own uses those of the content that draws it. Patterns
        // and appearances are passed null here, so they have only their own.
        QPDFObjectHandle resources = own.isDictionary() ? own : enclosing;
        m_path.insert(id);
        std::shared_ptr<Content> parsed;
        if (m_contents && sharedParseReads(stream)) {
            parsed = m_contents->anyParse(ObjectAccess::wrap(stream), ObjectAccess::wrap(resources));
        }
        TextCollector collector;
        // Reached without a cache, with a filter the shared parse does not decode, or when the
        // cache gave no parse.
        if (!parsed)
            QPDFObjectHandle::parseContentStream(stream, &collector);
        // The new replay starts with the caller's font, because a form may show text without
        // selecting one. Font changes inside the form stay in this replay and do not reach the
        // caller, as when a form ends and its graphics state is restored.
        TextReplay(*this, resources, font, depth + 1).run(parsed ? parsed->textOperations() : collector.operations);
        walkResources(resources, depth + 1);
        // Only streams now being walked stay in the set, so a form drawn twice in a row is read
        // both times and is not mistaken for a loop.
        m_path.erase(id);
    }

    void use(QPDFObjectHandle font, const std::string& bytes);

    // The CMap a composite font's /Encoding gives: a predefined one by name or an embedded
    // stream (which may use another); null when it cannot be read.
    std::shared_ptr<const CMap> cmapOf(QPDFObjectHandle encoding, int depth = 0)
    {
        if (encoding.isName()) {
            const std::string name = encoding.getName().substr(1);
            // The result is kept even when it is null, so a name that cannot be loaded is looked
            // for once and not again for each shown string.
            auto known = m_namedCMaps.find(name);
            if (known != m_namedCMaps.end())
                return known->second;
            return m_namedCMaps[name] = CMap::predefined(name, depth);
        }
        if (!encoding.isStream() || depth > CMap::kMaxDepth)
            return nullptr;
        const QPDFObjGen id = encoding.getObjGen();
        auto known = m_embeddedCMaps.find(id);
        if (known != m_embeddedCMaps.end())
            return known->second;
        m_embeddedCMaps[id] = nullptr; // a stream that uses itself finds nothing
        std::shared_ptr<const CMap> base;
        QPDFObjectHandle uses = encoding.getDict().getKey("/UseCMap");
        if (!uses.isNull()) {
            // Without its base the CMap would lack mappings, and codes would seem to have no CID.
            // The font is given up instead; the null stored above stays as the answer for later
            // strings.
            base = cmapOf(uses, depth + 1);
            if (!base)
                return nullptr;
        }
        bool truncated = false;
        std::string text = ObjectAccess::wrap(encoding).decodedStreamData(4u * 1024 * 1024, &truncated);
        // A cut CMap would miss its last mappings, so over 4 MiB of decoded text counts as
        // unreadable.
        if (truncated)
            return nullptr;
        // Resolves CMaps that the text itself refers to by name, which is separate from the
        // /UseCMap entry of the stream's dictionary.
        CMap::Resolver resolve = [](const std::string& name, int d) { return CMap::predefined(name, d); };
        return m_embeddedCMaps[id] = CMap::parse(text, base, resolve, depth);
    }

    std::map<QPDFObjGen, ProgramUse>& programs() { return m_programs; }
    std::map<QPDFObjGen, Type3Use>& type3Fonts() { return m_type3; }

private:
    // Tiling patterns draw content of their own with fonts of their own.
    void walkResources(QPDFObjectHandle resources, size_t depth)
    {
        // Patterns are walked whether or not the content selects them, which may keep a few glyphs
        // too many but none too few. Each is walked once: it starts with no font and no inherited
        // resources, so a second walk would find the same text.
        if (!resources.isDictionary())
            return;
        QPDFObjectHandle patterns = resources.getKey("/Pattern");
        if (!patterns.isDictionary())
            return;
        for (const std::string& key : patterns.getKeys()) {
            QPDFObjectHandle p = patterns.getKey(key);
            if (p.isStream() && !m_patternsDone.count(p.getObjGen())) {
                m_patternsDone.insert(p.getObjGen());
                walkStream(p, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull(), depth);
            }
        }
    }

    // An appearance entry is either one stream or a dictionary of streams by state, such as the on
    // and off looks of a check box. All states are walked, since a viewer may switch to any of
    // them.
    void walkAppearances(QPDFObjectHandle ap)
    {
        if (!ap.isDictionary())
            return;
        for (const char* which : {"/N", "/R", "/D"}) {
            QPDFObjectHandle a = ap.getKey(which);
            if (a.isStream()) {
                walkStream(a, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull(), 0);
            } else if (a.isDictionary()) {
                for (const std::string& state : a.getKeys())
                    walkStream(a.getKey(state), QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull(), 0);
            }
        }
    }

    // Marks every font of a resource dictionary whose text cannot be foreseen: the fonts of form
    // fields and those used inside Type 3 glyph procedures.
    void leaveFontsAlone(QPDFObjectHandle resources)
    {
        if (!resources.isDictionary())
            return;
        QPDFObjectHandle fonts = resources.getKey("/Font");
        if (!fonts.isDictionary())
            return;
        for (const std::string& key : fonts.getKeys()) {
            QPDFObjectHandle stream;
            QPDFObjectHandle font = fonts.getKey(key);
            // The font's own entry is marked before its program is looked at, because a Type 3
            // font has no font file stream that record could mark.
            if (font.isDictionary() && font.isIndirect())
                m_type3[font.getObjGen()].leaveAlone = true;
            FontKind kind = classify(font, stream);
            (void)kind;
            if (stream.isStream())
                record(stream).leaveAlone = true;
        }
    }

public:
    // Finds or creates the entry of a program. The reference stays valid while other programs are
    // added, since a std::map does not move its elements.
    ProgramUse& record(QPDFObjectHandle stream)
    {
        ProgramUse& p = m_programs[stream.getObjGen()];
        p.stream = stream;
        return p;
    }

    // The kind of the font and its embedded program (null stream when none).
    static FontKind classify(QPDFObjectHandle font, QPDFObjectHandle& stream)
    {
        // The stream is set even for many fonts that come out as Unsupported. Callers need it
        // then: the program must be marked as left alone, or another font that shares it could
        // have it cut down to that font's glyphs only.
        stream = QPDFObjectHandle::newNull();
        if (!font.isDictionary())
            return FontKind::Unsupported;
        QPDFObjectHandle subtype = font.getKey("/Subtype");
        if (!subtype.isName())
            return FontKind::Unsupported;
        const std::string type = subtype.getName();
        if (type == "/Type0") {
            QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
            QPDFObjectHandle cid = descendants.isArray() && descendants.getArrayNItems() == 1
                                       ? descendants.getArrayItem(0)
                                       : QPDFObjectHandle::newNull();
            if (!cid.isDictionary())
                return FontKind::Unsupported;
            QPDFObjectHandle descriptor = cid.getKey("/FontDescriptor");
            if (!descriptor.isDictionary())
                return FontKind::Unsupported;
            QPDFObjectHandle ff2 = descriptor.getKey("/FontFile2");
            QPDFObjectHandle ff3 = descriptor.getKey("/FontFile3");
            // The first of the three entries that is a stream is taken. The kind is settled below
            // from the descendant's subtype together with the program's, so the stream alone does
            // not make the font supported.
            stream = ff2.isStream() ? ff2 : ff3.isStream() ? ff3 : descriptor.getKey("/FontFile");
            if (!stream.isStream())
                stream = QPDFObjectHandle::newNull();
            QPDFObjectHandle cidType = cid.getKey("/Subtype");
            if (!cidType.isName())
                return FontKind::Unsupported;
            QPDFObjectHandle ff3Type = ff3.isStream() ? ff3.getDict().getKey("/Subtype") : QPDFObjectHandle::newNull();
            const std::string program = ff3Type.isName() ? ff3Type.getName() : std::string();
            if (cidType.getName() == "/CIDFontType2") {
                // TrueType outlines come as /FontFile2, or as /FontFile3 with the subtype
                // /OpenType; both find their glyphs through the /CIDToGIDMap in use.
                if (ff2.isStream() || program == "/OpenType")
                    return FontKind::CIDTrueType;
            } else if (cidType.getName() == "/CIDFontType0") {
                if (!ff2.isStream() && (program == "/CIDFontType0C" || program == "/OpenType"))
                    return FontKind::CIDCFF;
            }
            return FontKind::Unsupported;
        }
        if (type != "/TrueType" && type != "/Type1" && type != "/MMType1")
            return FontKind::Unsupported;
        QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
        if (!descriptor.isDictionary())
            return FontKind::Unsupported;
        QPDFObjectHandle ff2 = descriptor.getKey("/FontFile2");
        QPDFObjectHandle ff3 = descriptor.getKey("/FontFile3");
        // The embedded program decides, not the font's declared type: a /Type1 font that carries a
        // /FontFile2 is handled as TrueType.
        if (ff2.isStream()) {
            stream = ff2;
            return FontKind::SimpleTrueType;
        }
        if (ff3.isStream()) {
            stream = ff3;
            QPDFObjectHandle sub = ff3.getDict().getKey("/Subtype");
            if (sub.isName() && sub.getName() == "/Type1C")
                return FontKind::SimpleCFF;
            if (sub.isName() && sub.getName() == "/OpenType")
                return FontKind::SimpleOpenType;
            return FontKind::Unsupported;
        }
        QPDFObjectHandle ff1 = descriptor.getKey("/FontFile");
        if (ff1.isStream()) {
            stream = ff1;
            // An /MMType1 font with a /FontFile falls through to Unsupported, but with its stream
            // already set, so its program is kept whole.
            if (type == "/Type1")
                return FontKind::SimpleType1;
        }
        return FontKind::Unsupported;
    }

private:
    Document& m_document;
    QPDF& m_qpdf;
    ContentCache* m_contents;
    std::map<QPDFObjGen, ProgramUse> m_programs;
    std::map<QPDFObjGen, Type3Use> m_type3;
    std::map<std::string, std::shared_ptr<const CMap>> m_namedCMaps;
    std::map<QPDFObjGen, std::shared_ptr<const CMap>> m_embeddedCMaps;
    // The streams entered and not yet left, from the outermost to the one being read.
    std::set<QPDFObjGen> m_path;
    std::set<QPDFObjGen> m_patternsDone;
    // Counts every entry over the whole document, not per page, and is never reset.
    uint64_t m_entries = 0;
};

// Plays the operators in order, as the font at each show depends on those before it. Example: with
// F1 set, a save, F2 set, a show of "A", a restore and a show of "B" give "A" to F2 and "B" to F1.
// A restore with nothing saved is ignored.
void TextReplay::run(const std::vector<TextOperation>& operations)
{
    for (const TextOperation& op : operations) {
        switch (op.kind) {
        case TextOperation::kSave:
            if (m_saved.size() < 4096)
                m_saved.push_back(m_font);
            break;
        case TextOperation::kRestore:
            if (!m_saved.empty()) {
                m_font = m_saved.back();
                m_saved.pop_back();
            }
            break;
        case TextOperation::kSetFont:
            // An unknown font name makes the font null, and text shown after it is then ignored,
            // not credited to the font before it.
            m_font = resource("/Font", op.operand);
            break;
        case TextOperation::kSetState: {
            QPDFObjectHandle state = resource("/ExtGState", op.operand);
            QPDFObjectHandle font = state.isDictionary() ? state.getKey("/Font") : QPDFObjectHandle::newNull();
            // The graphics state's /Font is an array of a font and a size; only the font is
            // needed. A state without the entry leaves the current font in place.
            if (font.isArray() && font.getArrayNItems() >= 1)
                m_font = font.getArrayItem(0);
            break;
        }
        case TextOperation::kShow:
            m_walk.use(m_font, op.operand);
            break;
        case TextOperation::kDraw: {
            QPDFObjectHandle x = resource("/XObject", op.operand);
            // Images hold no text, so only forms are entered. The current resources and font go
            // along for a form that relies on them.
            if (x.isStream() && x.getDict().getKey("/Subtype").isName() &&
                x.getDict().getKey("/Subtype").getName() == "/Form")
                m_walk.walkStream(x, m_resources, m_font, m_depth);
            break;
        }
        }
    }
}

// Records one shown string under the font's program. What is kept depends on the kind: codes per
// font dictionary for simple fonts, glyph numbers for composite TrueType and CIDs for composite
// CFF, as the last needs the program itself, which is not loaded until the walk is over.
void UsageWalk::use(QPDFObjectHandle font, const std::string& bytes)
{
    if (!font.isDictionary())
        return;
    QPDFObjectHandle stream;
    FontKind kind = classify(font, stream);
    if (!stream.isStream()) {
        // Type 3 glyphs draw with fonts of their own resources.
        QPDFObjectHandle subtype = font.getKey("/Subtype");
        if (subtype.isName() && subtype.getName() == "/Type3") {
            // The glyph procedures are not walked, so which characters they show is unknown and
            // the fonts they name are kept whole.
            leaveFontsAlone(font.getKey("/Resources"));
            if (font.isIndirect()) {
                Type3Use& t = m_type3[font.getObjGen()];
                t.font = font;
                for (char c : bytes)
                    t.codes.insert(static_cast<unsigned char>(c));
            }
        }
        return;
    }
    ProgramUse& p = record(stream);
    if (p.kind != FontKind::Unsupported && p.kind != kind)
        p.leaveAlone = true; // one program used as two kinds of font
    if (kind == FontKind::Unsupported)
        p.leaveAlone = true;
    p.kind = kind;
    // The same font is listed once, recognised by its object number. A font dictionary that is a
    // direct object has none and is added at each use; that does no harm, as rename passes over a
    // name that already has a tag.
    bool named = false;
    for (QPDFObjectHandle n : p.names)
        if (n.isIndirect() && font.isIndirect() && n.getObjGen() == font.getObjGen())
            named = true;
    if (!named)
        p.names.push_back(font);
    if (kind == FontKind::CIDTrueType || kind == FontKind::CIDCFF) {
        std::shared_ptr<const CMap> cmap = cmapOf(font.getKey("/Encoding"));
        std::set<unsigned> cids;
        // One code without a known CID makes the set of glyphs incomplete, so the program is given
        // up and not reduced by guess.
        if (!cmap || !cmap->cidsOf(bytes, cids)) {
            p.leaveAlone = true;
            return;
        }
        if (kind == FontKind::CIDCFF) {
            // The program's charset gives the glyphs once it is read.
            p.cids.insert(cids.begin(), cids.end());
            return;
        }
        QPDFObjectHandle cid = font.getKey("/DescendantFonts").getArrayItem(0);
        QPDFObjectHandle map = cid.getKey("/CIDToGIDMap");
        std::string table;
        if (map.isStream()) {
            table = ObjectAccess::wrap(map).decodedStreamData(2u * 65536u + 2u);
        } else if (!map.isNull() && !(map.isName() && map.getName() == "/Identity")) {
            // A map that is neither a stream, absent nor /Identity cannot be followed.
            p.leaveAlone = true;
            return;
        }
        for (unsigned c : cids) {
            if (map.isStream()) {
                // The map holds two bytes per CID, high byte first. CID 5 reads bytes 10 and 11;
                // 0x01 and 0x2C there give glyph 300. A CID whose pair lies past the end of the
                // table adds no glyph.
                if (2 * static_cast<size_t>(c) + 1 < table.size())
                    p.glyphs.insert((static_cast<unsigned char>(table[2 * c]) << 8) |
                                    static_cast<unsigned char>(table[2 * c + 1]));
            } else {
                p.glyphs.insert(c);
            }
        }
        return;
    }
    // Codes are kept apart per font dictionary, since two fonts on one program may have different
    // encodings: code 65 can mean one glyph in the first and another in the second.
    std::set<unsigned>* codes = nullptr;
    for (auto& u : p.simpleUses)
        if (u.first.isIndirect() && font.isIndirect() && u.first.getObjGen() == font.getObjGen())
            codes = &u.second;
    if (!codes) {
        p.simpleUses.emplace_back(font, std::set<unsigned>());
        codes = &p.simpleUses.back().second;
    }
    for (char c : bytes)
        codes->insert(static_cast<unsigned char>(c));
}

// The glyphs a simple font's codes can reach, taking every way a viewer may look them up;
// false when a code cannot be followed (the program is then left alone).
bool simpleGlyphs(const FontProgram& program, FontKind kind, QPDFObjectHandle font, const std::set<unsigned>& codes,
                  std::set<unsigned>& glyphs)
{
    const detail::PdfEncoding pdfEncoding = detail::encodingOf(font);
    const std::map<unsigned, std::string>& differences = pdfEncoding.differences;
    const bool haveBase = pdfEncoding.haveBase;
    const BaseEncoding base = pdfEncoding.base;
    // Used for fonts other than bare CFF when /Differences does not name the code. All three are
    // tried even if the font states a base, so the result holds for viewers that choose
    // differently: 0xE9 is Oslash, eacute and Egrave in this order.
    const BaseEncoding all[3] = {BaseEncoding::Standard, BaseEncoding::WinAnsi, BaseEncoding::MacRoman};
    for (unsigned code : codes) {
        std::vector<std::string> names;
        auto d = differences.find(code);
        // A name in /Differences overrides the encodings, so they are not consulted for that code.
        if (d != differences.end()) {
            names.push_back(d->second);
        } else if (kind == FontKind::SimpleCFF) {
            if (haveBase) {
                if (const char* n = detail::encodingGlyphName(base, static_cast<uint8_t>(code)))
                    names.push_back(n);
            } else if (program.builtInEncoding() == detail::CFFEncoding::Standard) {
                if (const char* n = detail::encodingGlyphName(BaseEncoding::Standard, static_cast<uint8_t>(code)))
                    names.push_back(n);
            } else if (program.builtInEncoding() == detail::CFFEncoding::Custom) {
                // The program's own table. Some viewers take a code it leaves out through the
                // standard encoding instead, so that glyph stays too.
                unsigned g = 0;
                if (program.glyphFromBuiltInCode(static_cast<uint8_t>(code), g)) {
                    glyphs.insert(g);
                    continue;
                }
                if (const char* n = detail::encodingGlyphName(BaseEncoding::Standard, static_cast<uint8_t>(code)))
                    names.push_back(n);
            } else {
                return false; // the program's own encoding decides
            }
        } else {
            for (BaseEncoding e : all)
                if (const char* n = detail::encodingGlyphName(e, static_cast<uint8_t>(code)))
                    names.push_back(n);
        }
        bool found = false;
        // Each name is looked up directly and also through its Unicode value, and both results are
        // kept, because the two ways may end at different glyphs. Extra glyphs cost some bytes; a
        // missing one would show as a blank.
        for (const std::string& n : names) {
            unsigned g = 0;
            if (program.glyphFromName(n, g)) {
                glyphs.insert(g);
                found = true;
            }
            if (uint32_t u = detail::glyphNameUnicode(n))
                if (program.glyphFromUnicode(u, g)) {
                    glyphs.insert(g);
                    found = true;
                }
        }
        if (kind == FontKind::SimpleCFF)
            continue; // a name the program lacks draws nothing
        unsigned g = 0;
        // Symbol fonts often map their characters in the private range, so code 0x41 is tried as
        // 0x41, 0xF041, 0xF141 and 0xF241. Every match is kept, not just the first.
        for (uint32_t u : {code, 0xF000u + code, 0xF100u + code, 0xF200u + code})
            if (program.glyphFromUnicode(u, g)) {
                glyphs.insert(g);
                found = true;
            }
        if (program.glyphFromMacCode(static_cast<uint8_t>(code), g)) {
            glyphs.insert(g);
            found = true;
        }
        // Without a character map, viewers take the code as the glyph number.
        if (code < program.glyphCount())
            glyphs.insert(code);
        // The name given for this code reaches no glyph, and there is no character map that could
        // settle it. What a viewer would draw is then unknown.
        if (!found && d != differences.end() && !program.hasCharacterMap())
            return false;
        // Likewise for a name without a Unicode value in a program without glyph names: nothing is
        // left to match the name against.
        if (!found && d != differences.end() && detail::glyphNameUnicode(d->second) == 0 && !program.hasGlyphNames())
            return false;
    }
    return true;
}

// Makes the six letters from the program's object number and its kept glyphs. The set is in
// ascending order, so equal input gives an equal tag and a repeated run gives the same file. The
// object number lets two programs with the same glyphs get different tags.
std::string subsetTag(const QPDFObjGen& id, const std::set<unsigned>& glyphs)
{
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) {
        h ^= v;
        h *= 1099511628211ull;
    };
    mix(static_cast<uint64_t>(id.getObj()));
    for (unsigned g : glyphs)
        mix(g);
    std::string tag;
    // Takes base-26 digits, lowest first: a hash of 27 gives B, then B, then four times A, so
    // "BBAAAA".
    for (int i = 0; i < 6; ++i) {
        tag.push_back(static_cast<char>('A' + h % 26));
        h /= 26;
    }
    return tag;
}

// Puts the tag after the slash: "/Foo" with "ABCDEF" becomes "/ABCDEF+Foo". A name that is tagged
// already is kept, so a font or descriptor reached twice gets only one tag.
void rename(QPDFObjectHandle dict, const char* key, const std::string& tag)
{
    QPDFObjectHandle name = dict.getKey(key);
    if (name.isName() && !isSubsetName(name.getName()))
        dict.replaceKey(key, QPDFObjectHandle::newName("/" + tag + "+" + name.getName().substr(1)));
}

// One tagged name among the fonts that share the program is enough to leave it as it is.
bool alreadySubset(const ProgramUse& p)
{
    for (QPDFObjectHandle font : p.names) {
        QPDFObjectHandle name = font.getKey("/BaseFont");
        if (name.isName() && isSubsetName(name.getName()))
            return true;
    }
    return false;
}

// A font the subsetting may change: one of a kind it handles, with an embedded program,
// not marked as a subset already, or a Type 3 font, whose glyph procedures are its program.
bool isCandidate(QPDFObjectHandle font)
{
    QPDFObjectHandle subtype = font.getKey("/Subtype");
    if (subtype.isName() && subtype.getName() == "/Type3")
        return font.getKey("/CharProcs").isDictionary();
    // Usage is not looked at, so a yes means only that a subset may be tried; the full run can
    // still leave the font unchanged.
    QPDFObjectHandle stream;
    if (UsageWalk::classify(font, stream) == FontKind::Unsupported || !stream.isStream())
        return false;
    QPDFObjectHandle name = font.getKey("/BaseFont");
    return !(name.isName() && isSubsetName(name.getName()));
}

// Fonts can sit directly inside other objects (a page's resources); those are looked into.
bool holdsCandidate(QPDFObjectHandle object, int depth)
{
    // Bounds the recursion through direct objects. Giving up here counts as no candidate.
    if (depth > static_cast<int>(kMaxNesting))
        return false;
    if (object.isStream())
        return holdsCandidate(object.getDict(), depth + 1);
    if (object.isArray()) {
        const int count = object.getArrayNItems();
        for (int i = 0; i < count; ++i) {
            QPDFObjectHandle item = object.getArrayItem(i);
            // Indirect items are passed over, since hasSubsetCandidates visits every indirect
            // object itself. Following them would repeat work and could run in circles.
            if ((item.isDictionary() || item.isArray()) && !item.isIndirect() && holdsCandidate(item, depth + 1))
                return true;
        }
        return false;
    }
    if (!object.isDictionary())
        return false;
    if (object.getKey("/Subtype").isName() && isCandidate(object))
        return true;
    for (auto& entry : object.getDictAsMap()) {
        QPDFObjectHandle& value = entry.second;
        if ((value.isDictionary() || value.isArray()) && !value.isIndirect() && holdsCandidate(value, depth + 1))
            return true;
    }
    return false;
}

} // namespace

bool hasSubsetCandidates(Document& document)
{
    return guard([&] {
        for (QPDFObjectHandle& object : DocumentAccess::qpdf(document).getAllObjects())
            if (holdsCandidate(object, 0))
                return true;
        return false;
    });
}

// Reduces the programs one after another and counts each as subset or unchanged. An error of the
// walk goes to the caller before anything is changed; an error of a single program is caught and
// counted as unchanged. In any mode but kSubsetUsedGlyphs both counts keep their starting values.
FontSubsetReport subsetEmbeddedFonts(Document& document, int mode, const FontSubsetParameters&, ContentCache* contents)
{
    FontSubsetReport report;
    if (mode != kSubsetUsedGlyphs)
        return report;
    UsageWalk walk(document, contents);
    // Nothing changes until every content has been read.
    guard([&] { walk.run(); }, kErrorBadPageContent);

    for (auto& entry : walk.programs()) {
        ProgramUse& p = entry.second;
        bool done = false;
        try {
            done = guard([&] {
                if (p.leaveAlone || p.kind == FontKind::Unsupported || p.names.empty() || alreadySubset(p))
                    return false;
                Object stream = ObjectAccess::wrap(p.stream);
                bool truncated = false;
                std::string original = stream.decodedStreamData(kMaxFontBytes, &truncated);
                // A program over the size limit is only partly in memory and cannot be parsed
                // whole.
                if (truncated || original.empty())
                    return false;
                if (p.kind == FontKind::SimpleType1) {
                    std::string tag;
                    // Type 1 programs take a path of their own: the helper gets the codes of each
                    // font, changes the stream itself and returns the tag it made with subsetTag,
                    // so only the names are left to do here.
                    if (!detail::subsetType1Program(p.stream, original, p.simpleUses, subsetTag, tag))
                        return false;
                    for (QPDFObjectHandle font : p.names) {
                        rename(font, "/BaseFont", tag);
                        QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
                        if (descriptor.isDictionary())
                            rename(descriptor, "/FontName", tag);
                    }
                    return true;
                }
                // Bare CFF data has no sfnt tables around it, and the loader must be told so. For
                // a composite font the stream's /Subtype decides, as CIDCFF also covers OpenType
                // files.
                const bool bareCFF = p.kind == FontKind::SimpleCFF ||
                                     (p.kind == FontKind::CIDCFF && p.stream.getDict().getKey("/Subtype").isName() &&
                                      p.stream.getDict().getKey("/Subtype").getName() == "/CIDFontType0C");
                FontFormat format = bareCFF                              ? FontFormat::BareCFF
                                    : p.kind == FontKind::SimpleTrueType ? FontFormat::TrueType
                                                                         : FontFormat::OpenType;
                // A composite TrueType program without a /Subtype came from /FontFile2 and is
                // plain TrueType; with one it is an OpenType file.
                if (p.kind == FontKind::CIDTrueType && p.stream.getDict().getKey("/Subtype").isNull())
                    format = FontFormat::TrueType;
                std::unique_ptr<FontProgram> program = FontProgram::load(original, format);
                // A simple font finds its glyphs by name or code, which a CID-keyed program does
                // not offer.
                if (!program || (program->cidKeyed() && p.kind != FontKind::CIDCFF))
                    return false;
                std::set<unsigned> glyphs = p.glyphs;
                // CIDs name the same glyphs after the subset. A bare CID-keyed program is read
                // through its charset, which the subsetter keeps with new glyph numbers; in an
                // sfnt, or name-keyed, viewers may take the CID as the glyph number, so those
                // glyphs are kept too and the numbers stay as well.
                std::map<unsigned, unsigned> glyphOfCid;
                for (unsigned cid : p.cids) {
                    unsigned g = 0;
                    // The glyph number before the subset is noted for the check further down. With
                    // CID 7 at glyph 3, glyph 3 is kept; in an OpenType file glyph 7 is kept as
                    // well.
                    if (program->glyphFromCID(cid, g)) {
                        glyphs.insert(g);
                        glyphOfCid[cid] = g;
                    }
                    if (format == FontFormat::OpenType && cid < program->glyphCount())
                        glyphs.insert(cid);
                }
                for (auto& u : p.simpleUses)
                    if (!simpleGlyphs(*program, p.kind, u.first, u.second, glyphs))
                        return false;
                // Glyph numbers may change only where glyphs are found by name, code or charset
                // inside the program. Otherwise a /CIDToGIDMap or a code taken as a glyph number
                // would point at the wrong glyph afterwards.
                const bool retainGlyphIds =
                    p.kind != FontKind::SimpleCFF &&
                    !(p.kind == FontKind::CIDCFF && format == FontFormat::BareCFF && program->cidKeyed());
                std::string reduced = program->subset(glyphs, retainGlyphIds);
                // Both sizes are of decoded data. A result that is no smaller gains nothing, so
                // the original stays.
                if (reduced.empty() || reduced.size() >= original.size())
                    return false;
                // The new program is loaded again while the old one is still in place. Every CID
                // that had a glyph must still find one, and where numbers are kept it must be the
                // same number; if not, the font is left untouched.
                if (p.kind == FontKind::CIDCFF) {
                    std::unique_ptr<FontProgram> check = FontProgram::load(reduced, format);
                    if (!check || check->cidKeyed() != program->cidKeyed())
                        return false;
                    for (const auto& c : glyphOfCid) {
                        unsigned g = 0;
                        if (!check->glyphFromCID(c.first, g) || (retainGlyphIds && g != c.second))
                            return false;
                    }
                }
                // The new data is plain, so the filter and its parameters are cleared; leaving
                // them would make a reader decode bytes that are not encoded.
                p.stream.replaceStreamData(reduced, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
                // /Length1 states the decoded length of the program and would be wrong after the
                // change. It is updated only where the stream has it.
                if (p.stream.getDict().hasKey("/Length1"))
                    p.stream.getDict().replaceKey("/Length1",
                                                  QPDFObjectHandle::newInteger(static_cast<long long>(reduced.size())));
                const std::string tag = subsetTag(entry.first, glyphs);
                for (QPDFObjectHandle font : p.names) {
                    rename(font, "/BaseFont", tag);
                    QPDFObjectHandle descriptor = font.getKey("/FontDescriptor");
                    QPDFObjectHandle descendants = font.getKey("/DescendantFonts");
                    // A composite font keeps its descriptor in the descendant, so both
                    // dictionaries and that descriptor take the same tag.
                    if (descendants.isArray() && descendants.getArrayNItems() == 1) {
                        QPDFObjectHandle cid = descendants.getArrayItem(0);
                        rename(cid, "/BaseFont", tag);
                        descriptor = cid.getKey("/FontDescriptor");
                    }
                    if (descriptor.isDictionary())
                        rename(descriptor, "/FontName", tag);
                }
                return true;
            });
        } catch (const Error&) {
            done = false; // this font stays as it was
        }
        if (done)
            ++report.subset;
        else
            ++report.unchanged;
    }
    for (auto& entry : walk.type3Fonts()) {
        Type3Use& t = entry.second;
        if (t.font.isNull())
            continue; // never shown
        bool done = false;
        try {
            // The flag is tested first, so the helper is not called for a marked font, whose
            // handle may never have been set. An error counts as unchanged, as for the programs
            // above.
            done = !t.leaveAlone && guard([&] { return detail::subsetType3Font(t.font, t.codes); });
        } catch (const Error&) {
            done = false;
        }
        if (done)
            ++report.subset;
        else
            ++report.unchanged;
    }
    return report;
}

} // namespace pdfl
