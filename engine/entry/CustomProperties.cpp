/*
 * Keeps the custom properties of an Office package in a map keyed by name and carries them between
 * that map and the docProps/custom.xml part. The first lookup triggers load(), which extracts the
 * part into m_file and parses it; callers then edit the shared property objects, and commit()
 * rebuilds the part's property elements from the map. commit() does nothing until a load has
 * succeeded, so a lookup or load() must come first. load() and commit() open the archive
 * themselves, while loadProperties() and addRelationship() rely on it being open already.
 */
#include "entry/CustomProperties.h"

#include <climits>
#include <vector>

#include "base/StringUtils.h"
#include "base/Exception.h"
#include "ooxml/ContentTypes.h"
#include "ooxml/OOXMLUtils.h"
#include "ooxml/XercesText.h"

const wchar_t CustomProperties::kPartName[] = L"docProps/custom.xml";
const wchar_t CustomProperties::kPropertiesNamespace[] =
    L"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties";
const wchar_t CustomProperties::kValueTypesNamespace[] =
    L"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
const wchar_t CustomProperties::kFormatId[] = L"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}";
const wchar_t CustomProperties::kRelationshipType[] =
    L"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";

namespace {

const wchar_t kPropertyElement[] = L"property";
const wchar_t kXmlnsNamespace[] = L"http://www.w3.org/2000/xmlns/";
const wchar_t kPackageRelationships[] = L"_rels/.rels";

bool equalsIgnoringCase(const sdstring& a, const sdstring& b)
{
    return sdutils::sdstringutils::asciiEqualsIgnoringCase(a, b);
}

// Copies the matches into a vector because DOM node lists are live: commit() removes these
// elements from the document, which would shift the positions in a list still being walked.
std::vector<adapter::DOMElement*> propertyElements(adapter::DOMDocument* document)
{
    std::vector<adapter::DOMElement*> result;
    adapter::DOMNodeList* list =
        document->getElementsByTagNameNS(CustomProperties::kPropertiesNamespace, kPropertyElement);
    for (uint64_t i = 0; i < list->getLength(); ++i) {
        if (auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i)))
            result.push_back(element);
    }
    return result;
}

// Owns a document the caller created.
struct CreatedDocument {
    // Released by the destructor, so the document is freed even when writing it or adding it to
    // the archive throws.
    adapter::DOMDocument* document;
    ~CreatedDocument()
    {
        if (document)
            document->release();
    }
};

} // namespace

CustomProperty::CustomProperty(const sdstring& type, const sdstring& value) : m_type(type), m_value(value) { }

// Walks the raw parser nodes, skipping whitespace text and elements of other namespaces. If no
// value element is found, type and value stay empty, and commit() will not write the property.
CustomProperty::CustomProperty(adapter::DOMElement* element)
{
    const sdstring valueTypes = CustomProperties::kValueTypesNamespace;
    for (xercesc::DOMNode* child = element->parserElement()->getFirstChild(); child; child = child->getNextSibling()) {
        if (child->getNodeType() != xercesc::DOMNode::ELEMENT_NODE)
            continue;
        if (adapter::fromXercesText(child->getNamespaceURI()) != valueTypes)
            continue;
        m_type = adapter::fromXercesText(child->getLocalName());
        // Only the first child node supplies the value; an element without children gives an empty
        // string, not an error.
        xercesc::DOMNode* text = child->getFirstChild();
        m_value = text ? adapter::fromXercesText(text->getNodeValue()) : sdstring();
    }
}

bool CustomProperty::isSupported(adapter::DOMElement* element)
{
    return equalsIgnoringCase(element->getAttribute(L"fmtid"), CustomProperties::kFormatId);
}

// For type lpwstr, value Draft, name Status and pid 2, this builds a property element with those
// attributes and a vt:lpwstr child holding the text Draft. The type must not be empty, since "vt:"
// alone is no valid element name; commit() skips such entries before calling.
adapter::DOMElement* CustomProperty::generateXML(adapter::DOMDocument* document, const sdstring& name, int pid) const
{
    adapter::DOMElement* property = document->createElementNS(CustomProperties::kPropertiesNamespace, kPropertyElement);
    property->setAttribute(L"fmtid", CustomProperties::kFormatId);
    property->setAttribute(L"pid", std::to_wstring(pid).c_str());
    property->setAttribute(L"name", name.c_str());
    adapter::DOMElement* value =
        document->createElementNS(CustomProperties::kValueTypesNamespace, (L"vt:" + m_type).c_str());
    value->parserElement()->appendChild(document->createTextNode(m_value.c_str()));
    property->appendChild(value);
    return property;
}

CustomProperties::CustomProperties(ZipCompression* archive) : m_pZip(archive) { }

CustomProperties::~CustomProperties() = default;

void CustomProperties::load()
{
    if (m_loaded)
        return;
    m_pZip->Open();
    try {
        loadProperties();
    } catch (...) {
        m_pZip->Close();
        throw;
    }
    m_pZip->Close();
    // Set only after everything succeeded, so a failed load can be tried again and commit() stays
    // inactive until then.
    m_loaded = true;
}

void CustomProperties::loadProperties()
{
    // A package without the part counts as loaded with an empty map, which lets commit() create
    // the part later.
    if (!customXMLExists())
        return;
    m_pZip->Extract(kPartName, m_file);
    adapter::DOMDocument* document = m_loader.Load(m_file.name());
    for (adapter::DOMElement* element : propertyElements(document)) {
        if (!CustomProperty::isSupported(element))
            continue;
        // When two elements carry the same name, the later one replaces the earlier.
        m_properties[element->getAttribute(L"name")] = std::make_shared<CustomProperty>(element);
    }
}

// The returned pointer shares the object held in the map, so a type and value set through it are
// what commit() writes. Looking up a missing name also makes exists() true for it from then on.
std::shared_ptr<CustomProperty> CustomProperties::operator[](const sdstring& name)
{
    load();
    std::shared_ptr<CustomProperty>& property = m_properties[name];
    if (!property)
        property = std::make_shared<CustomProperty>();
    return property;
}

bool CustomProperties::exists(const sdstring& name)
{
    load();
    return m_properties.count(name) != 0;
}

void CustomProperties::remove(const sdstring& name)
{
    m_properties.erase(name);
}

bool CustomProperties::customXMLExists()
{
    return m_pZip->ExistsInArchive(kPartName);
}

// Runs in three stages: create an empty part and its relationship if missing, make sure the
// content type is registered, then rewrite the part from the map. m_file holds the part
// throughout, either extracted by the load or written here as a skeleton.
void CustomProperties::commit()
{
    if (!m_loaded)
        return;

    m_pZip->Open();
    try {
        if (!customXMLExists()) {
            adapter::DOMImplementation* impl = adapter::DOMImplementationRegistry::getDOMImplementation(L"Core");
            if (!impl)
                throw sdDOMException(new StringErrorDetail(L"no DOM implementation"));
            CreatedDocument created{impl->createDocument(kPropertiesNamespace, L"Properties", nullptr)};
            // Binds the vt prefix on the root, which the value elements made by generateXML() use
            // in their names.
            created.document->getDocumentElement()->parserElement()->setAttributeNS(
                adapter::XercesString(kXmlnsNamespace), adapter::XercesString(L"xmlns:vt"),
                adapter::XercesString(kValueTypesNamespace));
            DOMImpl::WriteDomToFile(created.document, m_file.name());
            m_pZip->AddFileToArchive(m_file.name(), kPartName);
            addRelationship();
            m_pZip->Commit();
        }
    } catch (...) {
        m_pZip->Close();
        throw;
    }
    m_pZip->Close();

    ContentTypes contentTypes(m_pZip);
    // Checked separately from the part's existence, so a package that has the part but lacks the
    // content type also gets it. Names in the content types start with a slash, unlike the archive
    // entry name.
    if (!contentTypes.has_customProperties()) {
        contentTypes.add_customProperties(sdstring(L"/") + kPartName);
        contentTypes.Write();
    }

    adapter::DOMDocument* document = m_loader.Load(m_file.name());
    adapter::DOMElement* root = document->getDocumentElement();
    if (!root)
        throw sdDOMException(new StringErrorDetail(L"custom properties without a root element"));
    std::vector<adapter::DOMElement*> elements = propertyElements(document);
    // Removes only the elements that the load would have accepted. Those with another format id
    // never entered the map, so they are left in place, not lost.
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!CustomProperty::isSupported(*it))
            continue;
        adapter::DOMNode* parent = (*it)->getParentNode();
        if (parent)
            parent->removeChild(*it);
    }
    // Ids 0 and 1 are reserved in the property-set format. Skipped entries use up no number: with
    // A and C typed and B untyped, A gets 2 and C gets 3.
    int pid = 2;
    for (const auto& entry : m_properties) {
        // A name looked up but never given a value has nothing to write.
        if (entry.second->propertyType().empty())
            continue;
        root->appendChild(entry.second->generateXML(document, entry.first, pid++));
    }
    DOMImpl::WriteDomToFile(document, m_file.name());

    m_pZip->Open();
    try {
        m_pZip->ReplaceInArchive(m_file.name(), kPartName);
    } catch (...) {
        m_pZip->Close();
        throw;
    }
    m_pZip->CommitAndClose();
}

// Needs the archive open and leaves committing to the caller, so the new part and its relationship
// are committed together.
void CustomProperties::addRelationship()
{
    TempFile rels;
    m_pZip->Extract(kPackageRelationships, rels);
    DOMImpl loader;
    adapter::DOMDocument* document = loader.Load(rels.name());
    adapter::DOMElement* root = document->getDocumentElement();
    if (!root)
        throw sdDOMException(new StringErrorDetail(L"relationships without a root element"));

    unsigned long highest = 0;
    adapter::DOMNodeList* list = document->getElementsByTagNameNS(OOXMLUtils::sdzNS_DOC_R, L"Relationship");
    for (uint64_t i = 0; i < list->getLength(); ++i) {
        auto* element = dynamic_cast<adapter::DOMElement*>(list->item(i));
        if (!element)
            continue;
        sdstring id = element->getAttribute(L"Id");
        // Ids of another form cannot equal a generated one, so they are ignored.
        if (id.compare(0, 3, L"rId") != 0)
            continue;
        // Digits only, saturating: an absurd number must not wrap round to an id in use.
        unsigned long number = 0;
        for (size_t k = 3; k < id.size() && id[k] >= L'0' && id[k] <= L'9'; ++k) {
            unsigned long digit = static_cast<unsigned long>(id[k] - L'0');
            // The cap of ULONG_MAX - 1 leaves room for the highest + 1 below.
            number = number > (ULONG_MAX - 1 - digit) / 10 ? ULONG_MAX - 1 : number * 10 + digit;
        }
        if (number > highest)
            highest = number;
    }
    adapter::DOMElement* element = document->createElementNS(OOXMLUtils::sdzNS_DOC_R, L"Relationship");
    // With rId1, rId3 and rIdX present, the highest number is 3 and the new id is rId4; with no
    // numbered ids it is rId1.
    element->setAttribute(L"Id", (L"rId" + std::to_wstring(highest + 1)).c_str());
    element->setAttribute(L"Type", kRelationshipType);
    element->setAttribute(L"Target", kPartName);
    root->appendChild(element);

    TempFile written;
    DOMImpl::WriteDomToFile(document, written.name());
    m_pZip->ReplaceInArchive(written.name(), kPackageRelationships);
}
