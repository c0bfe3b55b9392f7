// The custom document properties of a package (docProps/custom.xml): read, edit, write back.
#pragma once

#include <map>
#include <memory>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

// One property: the local name of its value element (for example lpwstr) and its text.
class CustomProperty {
public:
    CustomProperty() = default;
    CustomProperty(const sdstring& type, const sdstring& value);
    // From a "property" element: the last value element in the value-types namespace wins.
    explicit CustomProperty(adapter::DOMElement* element);

    // True for properties of the document-properties format id (any letter case).
    static bool isSupported(adapter::DOMElement* element);

    const sdstring& propertyType() const { return m_type; }
    void propertyType(const sdstring& type) { m_type = type; }
    const sdstring& propertyValue() const { return m_value; }
    void propertyValue(const sdstring& value) { m_value = value; }

    // A new "property" element of the document (not yet attached).
    adapter::DOMElement* generateXML(adapter::DOMDocument* document, const sdstring& name, int pid) const;

private:
    sdstring m_type;
    sdstring m_value;
};

class CustomProperties {
public:
    static const wchar_t kPartName[];
    static const wchar_t kPropertiesNamespace[];
    static const wchar_t kValueTypesNamespace[];
    static const wchar_t kFormatId[];
    static const wchar_t kRelationshipType[];

    // The archive is not owned and must outlive this object.
    explicit CustomProperties(ZipCompression* archive);
    ~CustomProperties();
    CustomProperties(const CustomProperties&) = delete;
    CustomProperties& operator=(const CustomProperties&) = delete;

    // Reads the part once.
    void load();
    // Inserts an empty property when the name is missing.
    std::shared_ptr<CustomProperty> operator[](const sdstring& name);
    bool exists(const sdstring& name);
    void remove(const sdstring& name);
    bool customXMLExists();
    // Writes every property into the package, creating the part, its relationship and its
    // content-type override when the package has none. The archive still has to be written.
    void commit();

private:
    void loadProperties();
    void addRelationship();

    ZipCompression* m_pZip;
    TempFile m_file;
    std::map<sdstring, std::shared_ptr<CustomProperty>> m_properties;
    bool m_loaded = false;
    DOMImpl m_loader;
};
