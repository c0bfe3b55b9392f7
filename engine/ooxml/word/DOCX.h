// The optimisable stream of one Word package: reads the main document, headers and
// footers, writes the optimised package with its crops, and drops fallback copies that
// only older Word versions need.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "sldcengine/Settings.h"
#include "base/ZipCompression.h"
#include "sldcengine/sdstring.h"
#include "ooxml/CommonUtilityXML.h"
#include "ooxml/OptimizableStreamImpl.h"

class DOCXBase;

class DOCX : public OptimizableStreamImpl {
public:
    // The map's entry for the office type becomes the stream's settings; a map without
    // one fails with std::out_of_range.
    DOCX(const sdstring& inputPath, const sdstring& outputPath, ISettings::OfficeType officeType,
         const SettingsMap& settingsMap, sdng::IProgress* progress, bool skipVersionCheck);
    ~DOCX() override;

    void Read() override;
    void Write() override;
    // Embedded objects of Word packages always stay objects.
    bool IsFlatteningDisabled() const override { return true; }

    // The reader of the part: the main document's, a header's, a footer's or that of any
    // other content part. The caller owns it.
    std::unique_ptr<DOCXBase> GetDOCXPart(const sdstring& partPath, const ISettings* settings,
                                          const SettingsMap& settingsMap, sdng::IProgress* progress) const;

    const sdstring& MainDocumentPath() const { return m_mainDocumentPath; }
    const sdstring& EndnotesPath() const { return m_endnotesPath; }
    const sdstring& FootnotesPath() const { return m_footnotesPath; }
    const sdstring& GlossaryDocumentPath() const { return m_glossaryDocumentPath; }
    const std::vector<sdstring>& HeaderPaths() const { return m_headerPaths; }
    const std::vector<sdstring>& FooterPaths() const { return m_footerPaths; }

    // The lowest negative z-index among the objects, or 0.
    static int32_t MinZOrder(const std::vector<OOEmbeddedInfo>& objects);

protected:
    void WriteCrop(ZipCompression* archive, const std::vector<PicCropPair>& crops);
    void EmbeddedObjs(ZipCompression* archive, const std::vector<OOEmbeddedInfo>& objects,
                      std::vector<PPTXOptimizedImageInfo>* records);
    void WriteEmbedded(ZipCompression* archive, const OOEmbeddedInfo& object,
                       std::vector<PPTXOptimizedImageInfo>* records);
    void FlattenObjects(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records);
    void FlattenPics(ZipCompression* archive, std::vector<PPTXOptimizedImageInfo>* records);
    // Drops the fallback copies of Word 2010 shapes and groups, the relationships and
    // media only they used, and raises an old compatibility mode.
    void RemoveFallbackContent(ZipCompression* archive);

private:
    // The parts pass of the package write: pictures, crops, objects, charts, content
    // types, fallback content and nested packages.
    void WriteDocumentParts(ZipCompression* archive);
    void Flatten(ZipCompression* archive, std::vector<OOEmbeddedInfo>& objects, bool pictObjects,
                 std::vector<PPTXOptimizedImageInfo>* records);
    // Every internal relationship target of the package, renamed pictures under their new
    // names, in ASCII lower case.
    std::vector<sdstring> RemainingTargets(ZipCompression* archive);
    // Whether counting the media references of the part can raise nothing: the read
    // parsed it, and its relationships, if any, load.
    bool CountingCannotFail(ZipCompression* archive, const sdstring& path);
    // The part's document as the read parsed it, once; empty after the first call.
    CommonUtilityXML::ParsedPart TakeParsed(const sdstring& path);
    // Keeps the document for the part's first writer while the kept bytes, counted in
    // held, stay within what a package holds parsed; past that it goes.
    void Hold(const sdstring& path, CommonUtilityXML::ParsedPart parsed, size_t& held);
    // Lets go of the read's documents of the parts no write may change or count: they
    // would only take memory while the pictures are optimised.
    void DropUnwrittenParsedParts();
    // GetDOCXPart with the read's document of the part adopted.
    std::unique_ptr<DOCXBase> WriterPart(const sdstring& path);

    const SettingsMap* m_pSettingsMap;
    sdstring m_mainDocumentPath;
    sdstring m_endnotesPath;
    sdstring m_footnotesPath;
    sdstring m_glossaryDocumentPath;
    std::vector<sdstring> m_headerPaths;
    std::vector<sdstring> m_footerPaths;
    // The Word parts the read parsed without fault.
    std::set<sdstring> m_partsRead;
    // Their documents as the read parsed them, each for the first writer of the part.
    std::map<sdstring, CommonUtilityXML::ParsedPart> m_parsedParts;
};
