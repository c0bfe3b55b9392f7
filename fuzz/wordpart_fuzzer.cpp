// Word part readers over a main document made of the input: pictures, objects and nested
// packages read, relationships counted, fallbacks removed and crops written back.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "TestProfiles.h"
#include "TestSettings.h"
#include "base/Exception.h"
#include "base/Stream.h"
#include "base/TempFile.h"
#include "base/ZipCompression.h"
#include "image/OptimizableImageFactory.h"
#include "ooxml/OptimizableStream.h"
#include "ooxml/PartReferences.h"
#include "ooxml/word/DOCXDocument.h"
#include "ooxml/word/DOCXHeader.h"

namespace {

// Every step below opens this one part, so the archive must hold an entry under exactly this name
// or Extract throws.
const wchar_t kDocument[] = L"word/document.xml";

// A package held in memory: the input as the main document, fixed relationships and
// pictures; staged replacements change the entries.
class MemoryArchive : public ZipCompression {
public:
    explicit MemoryArchive(std::map<sdstring, std::string> entries) : m_entries(std::move(entries)) { }
    void Open() override { }
    void Open(const sdstring&) override { }
    bool ExistsInArchive(const sdstring& name) override { return m_entries.count(name) != 0; }
    int NumberOfZipEntries() const override { return static_cast<int>(m_entries.size()); }
    // An unknown name raises the engine's Exception, which attempt() absorbs, so a missing part
    // ends only the step that asked for it.
    void Extract(const sdstring& name, TempFile& target) override
    {
        auto entry = m_entries.find(name);
        if (entry == m_entries.end())
            throw Exception(new StringErrorDetail(L"no entry " + name));
        TempFileOutputStream out(target);
        out.write(reinterpret_cast<const uint8_t*>(entry->second.data()), entry->second.size());
        out.flush();
    }
    // Copies the bytes under the new name, replacing an entry already there, and then erases the
    // old one; an unknown source name is ignored. The insertion leaves the iterator valid, because
    // std::map does not move its nodes.
    void RenameArchive(const sdstring& from, const sdstring& to) override
    {
        auto entry = m_entries.find(from);
        if (entry == m_entries.end())
            return;
        m_entries[to] = entry->second;
        m_entries.erase(from);
    }
    void RemoveFromArchive(const sdstring& name) override { m_entries.erase(name); }
    void AddFileToArchive(const sdstring& source, const sdstring& name) override { ReplaceInArchive(source, name); }
    // Takes effect at once: the next Extract of this name returns the new bytes, which is how one
    // step's edits reach the steps after it. The file is read until a read returns 0, so a
    // 10000-byte file arrives as 4096, 4096 and 1808 bytes if the reads fill the buffer.
    void ReplaceInArchive(const sdstring& source, const sdstring& name) override
    {
        FileInputStream in(source);
        std::string bytes;
        uint8_t buffer[4096];
        for (size_t got; (got = in.read(buffer, sizeof buffer)) > 0;)
            bytes.append(reinterpret_cast<const char*>(buffer), got);
        m_entries[name] = bytes;
    }
    // Drops whatever the caller's list held; the names come out in the map's sorted order, not in
    // the order they were added.
    void GetFileNamesInZip(std::vector<sdstring>& names) override
    {
        names.clear();
        for (const auto& entry : m_entries)
            names.push_back(entry.first);
    }
    // Replacements have already changed the map, so committing and closing have nothing left to
    // do, and the archive stays usable after a close.
    void Commit() override { }
    void Close() override { }
    void CommitAndClose() override { }
    void ZipAndClose(bool) override { }
    bool IsPasswordProtected() override { return false; }
    bool IsEncryptedPassword() override { return false; }

private:
    std::map<sdstring, std::string> m_entries;
};

// Keeps what the readers register; its nested packages are read by their own streams.
class RecordingStream : public OptimizableStream {
public:
    bool IsFlatteningDisabled() const override { return true; }
};

// Absorbs the engine's failure and its cancellation; an exception of another type escapes and ends
// the run as a finding. A step that stops halfway keeps what it had already stored in variables
// captured by reference.
void attempt(const std::function<void()>& step)
{
    try {
        step();
    } catch (const Exception&) {
    } catch (const CancelSignal&) {
    }
}

// The arguments are pasted in unescaped, so they must hold no quotes, ampersands or angle
// brackets. The type is only the last segment of the relationship type's URI, such as "image".
std::string rel(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id +
           "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/" + type + "\" Target=\"" +
           target + "\"/>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    // Only the signature is real: the 64 zero bytes after it hold no valid header chunk, so the
    // entry looks like a PNG from its first bytes but cannot be decoded as one.
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, '\0');
    const std::string rels = "<?xml version=\"1.0\"?><Relationships "
                             "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                             rel("rId1", "image", "media/image1.png") + rel("rId2", "image", "media/image2.png") +
                             rel("rId3", "oleObject", "embeddings/oleObject1.bin") +
                             rel("rId4", "package", "embeddings/Document1.docx") +
                             rel("rId5", "header", "header1.xml") + "</Relationships>";
    // Built anew for each input, because the steps below edit it. Relationship targets are
    // relative to word/, so "media/image1.png" is the entry word/media/image1.png. The second
    // picture is named .png but starts with JPEG bytes, and rId5 points to a header that has no
    // entry here.
    MemoryArchive archive({{kDocument, std::string(reinterpret_cast<const char*>(data), size)},
                           {L"word/_rels/document.xml.rels", rels},
                           {L"word/media/image1.png", png},
                           {L"word/media/image2.png", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(64, '\0')},
                           {L"word/embeddings/oleObject1.bin", "object"},
                           {L"word/embeddings/Document1.docx", "PK not a package"}});
    sldctest::TestSettings settings = sldctest::settingsAt150DpiKeepingObjects();
    sldctest::RecordingProgress progress;
    SettingsMap map{{ISettings::PowerPoint, &settings}, {ISettings::Word, &settings}, {ISettings::Excel, &settings}};

    // Declared outside the reading step because the crop loops below walk them; if reading throws,
    // the loops handle whatever was collected up to then.
    std::vector<OXMLPicInfo> uses;
    std::vector<OOEmbeddedInfo> objects, pictObjects;
    attempt([&] {
        RecordingStream stream;
        OptimizableImageFactory factory;
        std::vector<std::shared_ptr<NestedInfo>> nested;
        DOCXDocument document(kDocument, &settings, map, &progress);
        document.Read(&stream, &archive, &uses, nested, objects, pictObjects, &factory);
    });
    // Counting comes before the removal, so it sees the fallbacks still in place. Both share one
    // attempt, so a failure while counting skips the removal as well.
    attempt([&] {
        PartReferences all, dropped;
        DOCXContentPart part(kDocument, &settings, &progress);
        part.FindMediaReferences(&archive, &all);
        DOCXContentPart again(kDocument, &settings, &progress);
        again.RemoveFallbackContent(&archive, &dropped);
    });
    // Crops written back into the part as it now is, for each use the reader made.
    for (const OXMLPicInfo& use : uses) {
        // Each use gets its own attempt and a fresh part object, so one that cannot be written
        // does not stop the rest, and each starts from the entry as the previous ones left it.
        attempt([&] {
            DOCXContentPart part(kDocument, &settings, &progress);
            PicCropPair pair(use, SDRectangle<double>(0.1, 0, 0.05, 0));
            if (use.m_type == eInsertedVMLPic)
                part.WriteVMLPicCrop(&archive, pair);
            else
                part.WritePicCrop(&archive, pair);
        });
    }
    // Both lists take the same path, and the object's type, not the list it came from, picks the
    // writer. The crop is tried before the flattening, in a separate attempt, so the flattening
    // runs even when the crop fails.
    for (const std::vector<OOEmbeddedInfo>* list : {&objects, &pictObjects}) {
        for (const OOEmbeddedInfo& object : *list) {
            attempt([&] {
                DOCXDocument part(kDocument, &settings, map, &progress);
                PicCropPair pair(object.m_picInfo, SDRectangle<double>(0, 0.2, 0, 0));
                if (object.m_picInfo.m_type == eInsertedEmbeddedObj)
                    part.WriteEmbeddedObjCrop(&archive, pair);
                else
                    part.WriteEmbeddedPicObjCrop(&archive, pair);
            });
            attempt([&] {
                // A local copy, so the recorded object keeps its id whatever the writer does with
                // this one.
                int32_t drawingId = object.m_drawingId;
                DOCXDocument part(kDocument, &settings, map, &progress);
                if (object.m_picInfo.m_type == eInsertedEmbeddedObj)
                    part.WriteFlattened(&archive, object, object.m_crop, drawingId);
                else
                    part.WriteFlattenedPict(&archive, object, object.m_crop, -5, drawingId);
            });
        }
    }
    return 0;
}
