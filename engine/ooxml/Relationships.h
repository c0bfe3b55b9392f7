// Reader and editor of one relationships part; every change is staged in the archive at once.
// A reader reads the part as it is at its first use and keeps that reading; readers of the
// same unchanged entry of one archive share one parse.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/DOMImpl.h"

class Relationships {
public:
    static const wchar_t m_sdz_relationship[];
    static const wchar_t m_sdz_id[];
    static const wchar_t m_sdz_type[];
    static const wchar_t m_sdz_target[];
    static const wchar_t m_sdz_targetMode[];
    static const wchar_t sdzTYPE_D[];
    static const wchar_t sdzTYPE_I[];
    static const wchar_t sdzTYPE_VML[];
    static const wchar_t sdzTYPE_LAYOUT[];
    static const wchar_t sdzTYPE_OFFICE_DOCUMENT[];
    static const wchar_t sdzTYPE_OLE_OBJECT[];
    static const wchar_t sdzTYPE_HEADER[];
    static const wchar_t sdzTYPE_FOOTER[];
    static const wchar_t sdzTYPE_ENDNOTES[];
    static const wchar_t sdzTYPE_FOOTNOTES[];
    static const wchar_t sdzTYPE_GLOSSARY_DOCUMENT[];
    static const wchar_t sdzTYPE_SETTINGS[];

    // One relationship as its part writes it (attributes absent: empty).
    struct Relationship {
        sdstring id;
        sdstring type;
        sdstring target;
        sdstring targetMode;
    };

    Relationships(const sdstring& archivePath, ZipCompression* archive);
    ~Relationships();
    Relationships(const Relationships&) = delete;
    Relationships& operator=(const Relationships&) = delete;

    void setArchivePath(const sdstring& path);
    sdstring getArchivePath() const { return m_archivePath; }
    // Reads the part again, as it is now.
    void load();
    void Write();
    void WriteDomToFile(const sdstring& path);

    // Every relationship, in the order of the part.
    const std::vector<Relationship>& All();
    sdstring GetTarget(const sdstring& id);
    sdstring GetTargetFile(const sdstring& id);
    void GetTargetFiles(const std::vector<sdstring>& ids, std::vector<sdstring>* targets);
    sdstring GetTargetOfType(const sdstring& type);
    void GetTargetsOfType(const sdstring& type, std::vector<sdstring>* targets);
    sdstring GetOfficeDocumentFile();
    sdstring DrawingPath();
    sdstring SlideLayoutPath();
    bool FileIsInUse();
    sdstring NextRelId();

    void AddTypeTarget(sdstring id, sdstring type, sdstring target);
    void DeleteRelationship(const sdstring& id);
    void RemoveDrawingPath(const sdstring& drawingPath);
    // The frame of a flattened object names its preview picture through the same id.
    void ModifyTypeTarget(const sdstring& objectRelId, const sdstring& previewTarget);
    template <class EmbeddedInfo>
    void ModifyTypeTarget(const EmbeddedInfo& info)
    {
        ModifyTypeTarget(info.m_objectRelId, info.m_previewTarget);
    }
    // Each pair: id and a new extension (beginning with ".") or a new file name.
    void ModifyTargetExtensionsEx(const std::vector<std::pair<sdstring, sdstring>>& changes);
    void ModifyTargetExtensions(const std::vector<std::pair<sdstring, sdstring>>& changes);
    void ModifyTargetExtension(const sdstring& id, const sdstring& extension);
    void ModifyChartTarget(const sdstring& id);
    // Every internal target that resolves to the old part gets the new part's file name;
    // outside addresses and parts of the same name in other folders are left alone.
    void RenameTarget(const sdstring& oldPath, const sdstring& newPath);
    // RenameTarget for each old path of the map in its order (a target renamed to the old
    // path of a later entry takes that one too), in one walk of the part and one write.
    void RenameTargets(const std::map<sdstring, sdstring>& renames);
    // The same, giving the targets the new part's extension.
    void ModifyTarget(const sdstring& oldPath, const sdstring& newPath);

    // What one reading of the part found; readers of one unchanged entry share it.
    struct Reading;

private:
    void ensureLoaded();
    // The part's document, parsed from the reading's bytes when no change needed it yet.
    adapter::DOMDocument* document();
    static std::shared_ptr<const Reading> readingOf(adapter::DOMDocument* document, std::string bytes);
    static std::vector<adapter::DOMElement*> elementsOf(adapter::DOMDocument* document);
    std::vector<adapter::DOMElement*> elements();
    sdstring Target(const sdstring& type);
    static sdstring attribute(adapter::DOMElement* element, const wchar_t* name);
    void setAttribute(adapter::DOMElement* element, const wchar_t* name, const sdstring& value);
    bool isExternal(adapter::DOMElement* element);
    static bool isExternal(const Relationship& relationship);
    sdstring resolve(const sdstring& target) const;
    // Rewrites every internal target that resolves to the part; writes once if any changed.
    void rewriteTargetsOf(const sdstring& path, const std::function<sdstring(const sdstring&)>& rewrite);

    DOMImpl m_loader;
    // Null until a change needs the document (or a reading made it).
    adapter::DOMDocument* m_pXMLDoc = nullptr;
    std::shared_ptr<const Reading> m_reading;
    ZipCompression* m_pZip;
    sdstring m_archivePath;
    bool m_loaded = false;
};
