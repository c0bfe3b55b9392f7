// Package XML parts: the hardened loader, and relationships and content types read and
// edited from a part with the input's bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "base/Exception.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "ooxml/ContentTypes.h"
#include "ooxml/DOMImpl.h"
#include "ooxml/Relationships.h"

namespace {

// An archive whose every entry holds the input; staged changes go nowhere.
class OnePartArchive : public ZipCompression {
public:
    OnePartArchive(const uint8_t* data, size_t size) : m_data(data), m_size(size) { }
    void Open() override { }
    void Open(const sdstring&) override { }
    bool ExistsInArchive(const sdstring&) override { return true; }
    int NumberOfZipEntries() const override { return 1; }
    // The name is ignored, so the relationships reader and the content types reader both parse the
    // same input, whichever part they ask for.
    void Extract(const sdstring&, TempFile& target) override
    {
        TempFileOutputStream out(target);
        out.write(m_data, m_size);
        out.flush();
    }
    // Edits are dropped here, so nothing relationships() writes can reach contentTypes(); each
    // starts from the input's own bytes.
    void RenameArchive(const sdstring&, const sdstring&) override { }
    void RemoveFromArchive(const sdstring&) override { }
    void AddFileToArchive(const sdstring&, const sdstring&) override { }
    void ReplaceInArchive(const sdstring&, const sdstring&) override { }
    void GetFileNamesInZip(std::vector<sdstring>& names) override { names.assign(1, L"word/document.xml"); }
    void Commit() override { }
    void Close() override { }
    void CommitAndClose() override { }
    void ZipAndClose(bool) override { }
    bool IsPasswordProtected() override { return false; }
    bool IsEncryptedPassword() override { return false; }

private:
    // Borrowed, not copied: the buffer must outlive the archive, which holds because the archive
    // is a local of the call that received the input.
    const uint8_t* m_data;
    size_t m_size;
};

// Engine failures are the expected answer to a bad part; anything else escapes.
void attempt(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Exception&) {
    }
}

void relationships(OnePartArchive& archive)
{
    // Lives outside both steps, so when loading throws, the edits below still run on whatever
    // state the failed load left behind.
    Relationships rels(L"word/_rels/document.xml.rels", &archive);
    attempt([&] {
        rels.load();
        (void)rels.GetTarget(L"rId1");
        (void)rels.GetTargetFile(L"rId2");
        std::vector<sdstring> targets;
        rels.GetTargetFiles({L"rId1", L"rId3"}, &targets);
        rels.GetTargetsOfType(Relationships::sdzTYPE_I, &targets);
        (void)rels.GetTargetOfType(Relationships::sdzTYPE_OLE_OBJECT);
        (void)rels.GetOfficeDocumentFile();
        (void)rels.DrawingPath();
        (void)rels.SlideLayoutPath();
        (void)rels.FileIsInUse();
        (void)rels.NextRelId();
    });
    // The edits run in sequence on one object, and the first to throw skips the rest, Write()
    // included. rId1 gets its new extension before it is deleted at the end; the other way round,
    // the change would have no relationship to find.
    attempt([&] {
        // One value is a bare extension and the other a whole file name, so both shapes of
        // argument are passed.
        rels.ModifyTargetExtensionsEx({{L"rId1", L".jpeg"}, {L"rId2", L"image9.png"}});
        rels.ModifyTypeTarget(L"rId3", L"../media/image3.emf");
        rels.ModifyChartTarget(L"rId4");
        rels.RenameTarget(L"word/media/image1.png", L"word/media/image1.jpeg");
        rels.ModifyTarget(L"word/media/image2.emf", L"word/media/image2.png");
        rels.RemoveDrawingPath(L"word/drawings/drawing1.xml");
        // The id is asked for only now, after the edits above, so that it reflects the
        // relationships as they stand.
        rels.AddTypeTarget(rels.NextRelId(), Relationships::sdzTYPE_I, L"media/new.png");
        rels.DeleteRelationship(L"rId1");
        rels.Write();
    });
}

void contentTypes(OnePartArchive& archive)
{
    ContentTypes types(&archive);
    // Loading and editing share one attempt, so unlike in relationships() a part that fails to
    // load is never edited.
    attempt([&] {
        types.load();
        (void)types.has_jpeg();
        (void)types.has_png();
        (void)types.has_emf();
        (void)types.has_customProperties();
        types.add_png();
        types.add_jpeg();
        types.add_customProperties(L"/docProps/custom.xml");
        types.add_drawingFiles({L"word/drawings/drawing1.xml"});
        types.Write();
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile part(".xml");
    part.write(data, size);
    // The document is written over the file it was loaded from. That does not affect the steps
    // below, since their archive serves the input buffer and not this file.
    attempt([&] {
        DOMImpl loader;
        adapter::DOMDocument* document = loader.Load(part.widePath());
        if (document)
            DOMImpl::WriteDomToFile(document, part.widePath());
    });

    OnePartArchive archive(data, size);
    relationships(archive);
    contentTypes(archive);
    return 0;
}
