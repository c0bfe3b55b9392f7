/*
 * Reads and edits one VML drawing part held as a parsed document. Load must run first; the lookups
 * then find a shape by its id and copy its position, anchor, preview picture and crop into an
 * OOEmbeddedInfo. For documents other than spreadsheets they also decide whether the shape is
 * plain enough to flatten, by checking its attributes and children against lists of allowed names.
 * Crop changes and shape removal touch the document in memory, and Save is what stages it in the
 * archive. Shape pointers belong to that document and are of no use after another Load.
 */
#include "ooxml/VmlDrawing.h"

#include <algorithm>
#include <cmath>
#include <cwchar>

#include "base/Compatibility.h"
#include "base/Exception.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/PackagePart.h"
#include "ooxml/Relationships.h"

const wchar_t VmlDrawing::m_sdz_imagedata[] = L"imagedata";
const wchar_t VmlDrawing::m_sdz_relid[] = L"relid";
const wchar_t VmlDrawing::m_sdz_Anchor[] = L"Anchor";
const wchar_t VmlDrawing::m_sdz_shape[] = L"shape";
const wchar_t VmlDrawing::m_sdz_style[] = L"style";
const wchar_t VmlDrawing::m_sdz_id[] = L"id";
const wchar_t VmlDrawing::m_sdz_spid[] = L"spid";
const wchar_t VmlDrawing::m_sdz_type[] = L"type";
const wchar_t VmlDrawing::m_sdz_title[] = L"title";
const wchar_t VmlDrawing::m_sdz_cropleft[] = L"cropleft";
const wchar_t VmlDrawing::m_sdz_croptop[] = L"croptop";
const wchar_t VmlDrawing::m_sdz_cropright[] = L"cropright";
const wchar_t VmlDrawing::m_sdz_cropbottom[] = L"cropbottom";
const wchar_t VmlDrawing::m_sdz_grayscale[] = L"grayscale";
const wchar_t VmlDrawing::m_sdz_bilevel[] = L"bilevel";
const wchar_t VmlDrawing::m_sdz_fill[] = L"fill";
const wchar_t VmlDrawing::m_sdz_stroke[] = L"stroke";
const wchar_t VmlDrawing::m_sdz_lock[] = L"lock";
const wchar_t VmlDrawing::m_sdz_dmc[] = L"detectmouseclick";
const wchar_t VmlDrawing::m_sdz_on[] = L"on";
const wchar_t VmlDrawing::m_sdz_ext[] = L"ext";
const wchar_t VmlDrawing::m_sdz_aspectratio[] = L"aspectratio";
const wchar_t VmlDrawing::m_sdz_position[] = L"position";
const wchar_t VmlDrawing::m_sdz_selection[] = L"selection";
const wchar_t VmlDrawing::m_sdz_grouping[] = L"grouping";

// Each table ends in nullptr, which is where listOf stops. The names are compared as local names,
// so a prefix makes no difference, and a name missing from its table blocks flattening.
const wchar_t* const VmlDrawing::m_aShapeAttrs[] = {m_sdz_id, m_sdz_type, m_sdz_style, m_sdz_spid, nullptr};
const wchar_t* const VmlDrawing::m_aImagedataAttrs[] = {m_sdz_relid,     m_sdz_title,     m_sdz_cropleft,
                                                        m_sdz_croptop,   m_sdz_cropright, m_sdz_cropbottom,
                                                        m_sdz_grayscale, m_sdz_bilevel,   nullptr};
// Besides being listed, fill, stroke and lock must each pass a check of their own.
const wchar_t* const VmlDrawing::m_aShapeChildren[] = {m_sdz_imagedata, m_sdz_fill, m_sdz_stroke, m_sdz_lock, nullptr};
const wchar_t* const VmlDrawing::m_aFillAttrs[] = {m_sdz_dmc, m_sdz_on, nullptr};
const wchar_t* const VmlDrawing::m_aStrokeAttrs[] = {m_sdz_on, nullptr};
const wchar_t* const VmlDrawing::m_aLockAttrs[] = {m_sdz_ext,       m_sdz_aspectratio, m_sdz_position,
                                                   m_sdz_selection, m_sdz_grouping,    nullptr};

namespace {

// The DOM standard's node type for elements; text and comment nodes have other values.
const short kElementNode = 1;

std::vector<sdstring> listOf(const wchar_t* const* table)
{
    std::vector<sdstring> list;
    for (; *table; ++table)
        list.push_back(*table);
    return list;
}

bool listed(const std::vector<sdstring>& list, const sdstring& name)
{
    return std::find(list.begin(), list.end(), name) != list.end();
}

// Copies the elements into a vector in list order, so a caller can change the document without
// shifting a list it is walking. Nodes that aren't elements are skipped, and a null list throws.
std::vector<adapter::DOMElement*> elementsOf(adapter::DOMNodeList* list)
{
    std::vector<adapter::DOMElement*> result;
    if (!list)
        throw Exception();
    for (uint64_t i = 0; i < list->getLength(); ++i)
        if (auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i)))
            result.push_back(element);
    return result;
}

// Searches at every depth below the element, not just among its direct children.
std::vector<adapter::DOMElement*> descendants(adapter::DOMElement* element, const wchar_t* ns, const wchar_t* name)
{
    return elementsOf(element->getElementsByTagNameNS(ns, name));
}

sdstring plainAttribute(adapter::DOMElement* element, const wchar_t* name)
{
    return DOMImpl::GetAttributeStringValue(element->getAttributes(), name, sdstring());
}

// The match is exact and case-sensitive. This is not the opposite of isTrue: a value such as "0"
// or an empty one is neither, so each check must pick the test whose failure should block the
// shape.
bool isFalse(const sdstring& value)
{
    return value == L"f" || value == L"false";
}
bool isTrue(const sdstring& value)
{
    return value == L"t" || value == L"true";
}

// Every attribute has an allowed local name.
bool attributesAllowed(adapter::DOMElement* element, const std::vector<sdstring>& allowed)
{
    // An element without an attribute map passes, while one unlisted name is enough to fail.
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    if (!attributes)
        return true;
    for (uint64_t i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* attribute = attributes->item(i);
        if (!attribute || !listed(allowed, attribute->getLocalName()))
            return false;
    }
    return true;
}

// The value of the attribute whose local name is given, whatever its namespace.
bool attributeByLocalName(adapter::DOMElement* element, const wchar_t* localName, sdstring& value)
{
    // The first match in the map wins. When nothing matches, value keeps what it held before, so
    // callers must look at the result first.
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    if (!attributes)
        return false;
    for (uint64_t i = 0; i < attributes->getLength(); ++i) {
        adapter::DOMNode* node = attributes->item(i);
        if (node && sdstring(node->getLocalName()) == localName) {
            auto* attribute = dynamic_cast<adapter::DOMAttr*>(node);
            value = attribute ? sdstring(attribute->getValue()) : sdstring();
            return true;
        }
    }
    return false;
}

} // namespace

VmlDrawing::VmlDrawing()
    : m_shapeAttrs(listOf(m_aShapeAttrs)), m_imagedataAttrs(listOf(m_aImagedataAttrs)),
      m_shapeChildren(listOf(m_aShapeChildren)), m_fillAttrs(listOf(m_aFillAttrs)),
      m_strokeAttrs(listOf(m_aStrokeAttrs)), m_lockAttrs(listOf(m_aLockAttrs))
{
}

VmlDrawing::~VmlDrawing() = default;

// FindShape uses the document without checking it, so the methods that call it go through this
// check first.
void VmlDrawing::requireDocument() const
{
    if (!m_pXMLDoc)
        throw Exception();
}

// The archive is used again by Save and by the relationship lookup in CropImage, so it has to
// outlive those calls.
void VmlDrawing::Load(ZipCompression* archive, const sdstring& partPath)
{
    if (!archive)
        throw Exception();
    m_pZip = archive;
    m_partPath = partPath;
    // Cleared before parsing so that a parse that throws leaves no document. Otherwise the old one
    // would stay in place and Save would stage it under the new path.
    m_pXMLDoc = nullptr;
    m_pXMLDoc = PackagePart::parse(archive, partPath, m_loader);
}

void VmlDrawing::Save()
{
    requireDocument();
    if (!m_pZip)
        throw Exception();
    PackagePart::stage(m_pZip, m_pXMLDoc, m_partPath);
}

sdstring VmlDrawing::ShapeId(adapter::DOMElement* shape)
{
    return plainAttribute(shape, m_sdz_id);
}

// Unlike the plain id, this attribute is looked up in the sdzNS_O namespace.
sdstring VmlDrawing::ShapeSpid(adapter::DOMElement* shape)
{
    return DOMImpl::GetAttributeStringValue(shape->getAttributes(), m_sdz_spid, OOXMLUtils::sdzNS_O);
}

// Returns the first shape in document order whose id or spid equals the given text, or null if
// none does. A document must be loaded.
adapter::DOMElement* VmlDrawing::FindShape(const sdstring& shapeId)
{
    for (adapter::DOMElement* shape : elementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_V, m_sdz_shape)))
        if (ShapeId(shape) == shapeId || ShapeSpid(shape) == shapeId)
            return shape;
    return nullptr;
}

// The style gives a corner and a size, and the rectangle needs two corners: left 10 with width 30
// gives right 40.
SDRectangle<double> VmlDrawing::Target(adapter::DOMElement* shape)
{
    sdstring style = plainAttribute(shape, m_sdz_style);
    double left = OOXMLUtils::leftFromStyle(style);
    double top = OOXMLUtils::topFromStyle(style);
    return SDRectangle<double>(left, top, left + OOXMLUtils::widthFromStyle(style),
                               top + OOXMLUtils::heightFromStyle(style));
}

// Exactly one Anchor is required below the shape; none or several throws, and ImageData passes
// that on for spreadsheets.
sdstring VmlDrawing::Anchor(adapter::DOMElement* shape)
{
    std::vector<adapter::DOMElement*> anchors = descendants(shape, OOXMLUtils::sdzNS_XLS, m_sdz_Anchor);
    if (anchors.size() != 1)
        throw Exception();
    return adapter::fromXercesText(anchors[0]->getTextContent());
}

// An unknown shape id leaves info untouched. For spreadsheets the flatten check is not run, so
// m_cannotFlatten keeps the caller's value.
void VmlDrawing::ImageData(OOEmbeddedInfo& info, bool spreadsheet)
{
    requireDocument();
    adapter::DOMElement* shape = FindShape(info.m_shapeId);
    if (!shape)
        return;
    if (spreadsheet) {
        info.m_target = Target(shape);
        info.m_anchor = Anchor(shape);
        CropImage(info, shape);
    } else {
        CropImage(info, shape);
        CheckCanFlattenShape(info, shape);
    }
}

// Fills the picture fields and the crop together or not at all: without exactly one imagedata, or
// without a relid on it, info stays as it was.
void VmlDrawing::CropImage(OOEmbeddedInfo& info, adapter::DOMElement* shape)
{
    std::vector<adapter::DOMElement*> images = descendants(shape, OOXMLUtils::sdzNS_V, m_sdz_imagedata);
    if (images.size() != 1)
        return;
    adapter::DOMNamedNodeMap* attributes = images[0]->getAttributes();
    sdstring relId = DOMImpl::GetAttributeStringValue(attributes, m_sdz_relid, OOXMLUtils::sdzNS_O);
    if (relId.empty())
        return;
    info.m_picInfo.m_relId = relId;
    // A relationship id has meaning only within its own part, so the relationships path is derived
    // from this part's path.
    Relationships relationships(OOXMLUtils::GetRelsForArchivePath(m_partPath), m_pZip);
    info.m_picInfo.m_mediaPath = relationships.GetTargetFile(relId);
    info.m_previewTarget = relationships.GetTarget(relId);
    info.m_crop = CropRect(images[0], attributes);
}

// Accepts three notations for a fraction of the picture: "16384f" (in 65536ths), "25%" and "0.25"
// all give 0.25. Empty text gives 0.
double VmlDrawing::CropValueFromText(const sdstring& text)
{
    if (text.empty())
        return 0.0;
    if (text.find(L'f') != sdstring::npos) {
        // The unit is taken to be the last character and is cut off before the number is read.
        sdstring number = text.substr(0, text.size() - 1);
        return static_cast<float>(_wtof(number.c_str())) / 65536.0;
    }
    if (text.find(L'%') != sdstring::npos) {
        sdstring number = text.substr(0, text.size() - 1);
        return static_cast<float>(_wtof(number.c_str())) / 100.0;
    }
    wchar_t* end = nullptr;
    double value = std::wcstod(text.c_str(), &end);
    // Text that doesn't start with a number, or one too large such as "1e999", counts as no crop.
    if (end == text.c_str() || !std::isfinite(value))
        return 0.0;
    return value;
}

// The reverse of the "f" notation: 0.25 becomes "16384f". Anything finer than 1/65536 is rounded
// away.
sdstring VmlDrawing::CropTextFromValue(double fraction)
{
    return std::to_wstring(std::llround(fraction * 65536.0)) + L"f";
}

double VmlDrawing::CropValue(adapter::DOMNamedNodeMap* attributes, const wchar_t* name)
{
    if (!DOMImpl::HasAttribute(attributes, name, sdstring()))
        return 0.0;
    return CropValueFromText(DOMImpl::GetAttributeStringValue(attributes, name, sdstring()));
}

// The four values are fractions cut from each edge, not coordinates, so right may well be smaller
// than left.
SDRectangle<double> VmlDrawing::CropRect(adapter::DOMElement*, adapter::DOMNamedNodeMap* attributes)
{
    if (!attributes)
        throw Exception();
    return SDRectangle<double>(CropValue(attributes, m_sdz_cropleft), CropValue(attributes, m_sdz_croptop),
                               CropValue(attributes, m_sdz_cropright), CropValue(attributes, m_sdz_cropbottom));
}

// The value is in 65536ths. Zero removes the attribute instead of writing "0f", since CropValue
// reads a missing one as 0. The present flag must match the element, as it chooses between
// changing the attribute and creating it.
void VmlDrawing::CropAttribute(adapter::DOMElement* element, const wchar_t* name, int64_t value, bool present)
{
    adapter::DOMNamedNodeMap* attributes = element->getAttributes();
    if (value == 0) {
        if (present)
            DOMImpl::RemoveAttribute(attributes, name, sdstring());
        return;
    }
    sdstring text = std::to_wstring(value) + L"f";
    if (present) {
        DOMImpl::SetAttributeValue(attributes, text, name, sdstring());
        return;
    }
    // DOM attributes must come from the document that owns the element, or setNamedItem refuses
    // them.
    adapter::DOMAttr* attribute = m_pXMLDoc->createAttribute(name);
    if (!attribute)
        throw Exception();
    attribute->setValue(text.c_str());
    attributes->setNamedItem(attribute);
}

// Writes under the same condition CropImage reads under: exactly one imagedata below the shape,
// otherwise nothing changes.
void VmlDrawing::CropRect(const OOEmbeddedInfo& info, const SDRectangle<double>& crop)
{
    requireDocument();
    adapter::DOMElement* shape = FindShape(info.m_shapeId);
    if (!shape)
        return;
    std::vector<adapter::DOMElement*> images = descendants(shape, OOXMLUtils::sdzNS_V, m_sdz_imagedata);
    if (images.size() != 1)
        return;
    adapter::DOMElement* image = images[0];
    const struct {
        const wchar_t* name;
        double value;
    } sides[] = {{m_sdz_cropleft, crop.left},
                 {m_sdz_croptop, crop.top},
                 {m_sdz_cropright, crop.right},
                 {m_sdz_cropbottom, crop.bottom}};
    for (const auto& side : sides) {
        bool present = DOMImpl::HasAttribute(image->getAttributes(), side.name, sdstring());
        // Rounding comes before the zero test, so a tiny crop such as 0.000005 (about 0.33 of a
        // unit) becomes 0 and its attribute is removed.
        CropAttribute(image, side.name, std::llround(side.value * 65536.0), present);
    }
}

void VmlDrawing::RemoveFlattenedShapeElement(const OOEmbeddedInfo& info)
{
    requireDocument();
    adapter::DOMElement* shape = FindShape(info.m_shapeId);
    if (!shape)
        return;
    adapter::DOMNode* parent = shape->getParentNode();
    if (!parent)
        throw Exception();
    adapter::DOMNode* removed = parent->removeChild(shape);
    // removeChild only detaches the node; release frees it with its children, so no pointer to the
    // shape or its imagedata may be used afterwards.
    if (removed)
        removed->release();
}

// One shape at any depth is enough; a null list counts as not in use.
bool VmlDrawing::FileIsInUse()
{
    requireDocument();
    adapter::DOMNodeList* shapes = m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_V, m_sdz_shape);
    return shapes && shapes->getLength() > 0;
}

// Looks through the whole document because several shapes can share one picture. A shape already
// removed no longer counts.
bool VmlDrawing::ImageReferenced(const sdstring& relId)
{
    requireDocument();
    for (adapter::DOMElement* image :
         elementsOf(m_pXMLDoc->getElementsByTagNameNS(OOXMLUtils::sdzNS_V, m_sdz_imagedata)))
        if (DOMImpl::GetAttributeStringValue(image->getAttributes(), m_sdz_relid, OOXMLUtils::sdzNS_O) == relId)
            return true;
    return false;
}

// Passes when "on" is missing or false; detectmouseclick is allowed with any value.
bool VmlDrawing::fillCheck(adapter::DOMElement* fill)
{
    if (!attributesAllowed(fill, m_fillAttrs))
        return false;
    sdstring value;
    return !attributeByLocalName(fill, m_sdz_on, value) || isFalse(value);
}

bool VmlDrawing::strokeCheck(adapter::DOMElement* stroke)
{
    if (!attributesAllowed(stroke, m_strokeAttrs))
        return false;
    sdstring value;
    return !attributeByLocalName(stroke, m_sdz_on, value) || isFalse(value);
}

// Locks on position, selection and grouping must be missing or false, whereas aspectratio must be
// missing or true. So ext="edit" with aspectratio="t" passes, and adding position="t" fails.
bool VmlDrawing::lockCheck(adapter::DOMElement* lock)
{
    if (!attributesAllowed(lock, m_lockAttrs))
        return false;
    sdstring value;
    for (const wchar_t* name : {m_sdz_position, m_sdz_selection, m_sdz_grouping})
        if (attributeByLocalName(lock, name, value) && !isFalse(value))
            return false;
    if (attributeByLocalName(lock, m_sdz_aspectratio, value) && !isTrue(value))
        return false;
    if (attributeByLocalName(lock, m_sdz_ext, value) && value != L"edit")
        return false;
    return true;
}

// Only ever sets m_cannotFlatten and never clears it, so an earlier refusal stands and the check
// is skipped.
void VmlDrawing::CheckCanFlattenShape(OOEmbeddedInfo& info, adapter::DOMElement* shape)
{
    if (info.m_cannotFlatten)
        return;
    if (!attributesAllowed(shape, m_shapeAttrs)) {
        info.m_cannotFlatten = true;
        return;
    }
    adapter::DOMElement* imagedata = nullptr;
    adapter::DOMNodeList* children = shape->getChildNodes();
    for (uint64_t i = 0; children && i < children->getLength(); ++i) {
        adapter::DOMNode* child = children->item(i);
        // Whitespace between the child elements shows up as text nodes, which must not count as
        // unlisted children.
        if (!child || child->getNodeType() != kElementNode)
            continue;
        auto* element = dynamic_cast<adapter::DOMElement*>(child);
        if (!element)
            continue;
        sdstring name = element->getLocalName();
        bool passed = listed(m_shapeChildren, name);
        if (passed && name == m_sdz_fill)
            passed = fillCheck(element);
        else if (passed && name == m_sdz_stroke)
            passed = strokeCheck(element);
        else if (passed && name == m_sdz_lock)
            passed = lockCheck(element);
        else if (passed && name == m_sdz_imagedata)
            imagedata = element;
        if (!passed) {
            info.m_cannotFlatten = true;
            return;
        }
    }
    // Reached only if all the children passed. The imagedata must be a direct child here, while
    // CropImage also finds deeper ones.
    if (!imagedata)
        throw Exception();
    if (!attributesAllowed(imagedata, m_imagedataAttrs)) {
        info.m_cannotFlatten = true;
        return;
    }
    sdstring value;
    // These two change how the picture looks, so they must be missing or false: grayscale="t"
    // blocks flattening, grayscale="f" does not.
    for (const wchar_t* name : {m_sdz_grayscale, m_sdz_bilevel})
        if (attributeByLocalName(imagedata, name, value) && !isFalse(value)) {
            info.m_cannotFlatten = true;
            return;
        }
}
