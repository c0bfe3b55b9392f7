#include "pdfl/PdfDocument.h"

#include "pdfl/PdfLibrary.h"
#include "pdfl/PdfXmp.h"
#include "pdfl/detail/PredictorRows.h"
#include "pdfl/detail/QpdfAccess.h"
#include "pdfl/detail/ReadLosses.h"
#include "pdfl/detail/StreamInSavedFile.h"

#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Buffer.hh>
#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>
#include <qpdf/QPDFWriter.hh>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace pdfl {

namespace {

// A metadata packet larger than this is treated as absent.
constexpr uint64_t kMaxPacketBytes = 16ull * 1024 * 1024;

// The mode a new file at the path gets: the existing file's, else what the umask leaves.
mode_t modeForNewFile(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) == 0)
        return st.st_mode & 07777;
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The library walks the page tree recursively, one stack frame per level: a few tens of
// thousands of levels overflow the stack. Real trees are a few levels deep (a balanced tree
// of a billion pages has thirty), so a tree this deep is damage.
constexpr size_t kMaxPageTreeDepth = 1000;

// Walks the page tree as the library will, without recursion: a node whose kid has /Kids is
// one level above it. A node met again is left to the library, which reports the loop.
void refuseDeepPageTree(QPDF& q)
{
    std::vector<std::pair<QPDFObjectHandle, size_t>> pending;
    std::set<QPDFObjGen> seen;
    pending.emplace_back(q.getRoot().getKey("/Pages"), 1);
    while (!pending.empty()) {
        QPDFObjectHandle node = pending.back().first;
        const size_t depth = pending.back().second;
        pending.pop_back();
        if (depth > kMaxPageTreeDepth)
            throw Error(kErrorBadPageTree,
                        "the page tree is nested deeper than " + std::to_string(kMaxPageTreeDepth) + " levels");
        if (!node.isDictionary() || (node.isIndirect() && !seen.insert(node.getObjGen()).second))
            continue;
        QPDFObjectHandle kids = node.getKey("/Kids");
        if (!kids.isArray())
            continue;
        for (QPDFObjectHandle& kid : kids.aitems())
            if (kid.isDictionary() && kid.hasKey("/Kids"))
                pending.emplace_back(kid, depth + 1);
    }
}

// The pages in order. The library reads an object it cannot parse (one nested past its depth
// limit, say) as null and keeps it in the page list; such a page has lost its content, so the
// document is damaged rather than a document with an empty page.
std::vector<QPDFObjectHandle> readPageTree(QPDF& q)
{
    std::vector<QPDFObjectHandle> pages = guard(
        [&] {
            refuseDeepPageTree(q);
            return q.getAllPages();
        },
        kErrorBadPageTree);
    for (size_t i = 0; i < pages.size(); ++i)
        if (!pages[i].isDictionary())
            throw Error(kErrorBadPageTree, "page " + std::to_string(i + 1) + " cannot be read as a dictionary");
    return pages;
}

// Walks every object the trailer reaches (the objects a save writes), each indirect one once,
// calling `stream` on the dictionary of each stream; answers the indirect objects reached.
std::set<QPDFObjGen> walkReachable(QPDF& q, const std::function<void(QPDFObjectHandle&)>& stream)
{
    std::set<QPDFObjGen> reached;
    std::vector<QPDFObjectHandle> pending{q.getTrailer()};
    while (!pending.empty()) {
        QPDFObjectHandle object = pending.back();
        pending.pop_back();
        if (object.isIndirect() && !reached.insert(object.getObjGen()).second)
            continue;
        if (object.isStream()) {
            object = object.getDict();
            stream(object);
        }
        // Keys whose values read as null count: a value lost in reading is one.
        if (object.isDictionary()) {
            for (auto& entry : object.getDictAsMap())
                pending.push_back(entry.second);
        } else if (object.isArray()) {
            for (QPDFObjectHandle& item : object.aitems())
                pending.push_back(item);
        }
    }
    return reached;
}

// The writer decodes some streams to compress them anew (metadata, those with older
// filters), so every stream it writes is checked as the layer's own decoding checks it,
// before the writer allocates rows of a predictor.
void refuseLongPredictorRowsAnywhere(QPDF& q)
{
    walkReachable(q, [](QPDFObjectHandle& dictionary) {
        detail::refuseLongPredictorRows(dictionary, detail::kMaxPredictorRowBytes, kErrorTooLarge);
    });
}

} // namespace

struct Document::Impl {
    QPDF qpdf;
    std::vector<QPDFObjectHandle> pages;
    // What the library reported lost while reading; the warnings themselves are not kept.
    std::vector<detail::ReadLoss> losses;

    void absorbWarnings(const std::string& path)
    {
        if (qpdf.numWarnings() == 0)
            return;
        std::vector<detail::ReadLoss> found = detail::readLosses(qpdf.getWarnings(), path);
        // A file this damaged is damaged wherever its losses are: the rest are not kept, and
        // the last kept stands for any object.
        constexpr size_t kMaxLosses = 10000;
        for (detail::ReadLoss& loss : found)
            if (losses.size() < kMaxLosses)
                losses.push_back(std::move(loss));
            else
                losses.back().object = 0;
    }

    // The first loss in an object the document reaches from its trailer (the objects a save
    // writes); losses in objects nothing refers to are no loss of the document's. Empty
    // when there is none.
    std::string reachableLoss(const std::string& path)
    {
        absorbWarnings(path);
        if (losses.empty())
            return std::string();
        for (const detail::ReadLoss& loss : losses)
            if (loss.object == 0)
                return loss.text;
        const size_t known = losses.size();
        const std::set<QPDFObjGen> reached = walkReachable(qpdf, [](QPDFObjectHandle&) {});
        // Reading what the trailer reaches may have found more: those objects are reached.
        absorbWarnings(path);
        if (losses.size() > known)
            return losses[known].text;
        for (const detail::ReadLoss& loss : losses)
            if (reached.count(QPDFObjGen(loss.object, loss.generation)))
                return loss.text;
        return std::string();
    }
};

void DocumentAccess::absorbWarnings(Document& document)
{
    document.m_impl->absorbWarnings(document.m_path);
}

QPDF& DocumentAccess::qpdf(Document& document)
{
    return document.m_impl->qpdf;
}
const QPDF& DocumentAccess::qpdf(const Document& document)
{
    return document.m_impl->qpdf;
}

Document::Document() : m_impl(new Impl) { }
Document::~Document() = default;

std::unique_ptr<Document> Document::open(const std::string& path)
{
    if (!Library::started())
        throw Error(kErrorNotStarted, "PDF library not started");
    FILE* probe = std::fopen(path.c_str(), "rb");
    if (!probe)
        throw Error(kErrorFile, "cannot open file: " + std::string(std::strerror(errno)));
    std::fclose(probe);
    std::unique_ptr<Document> document(new Document);
    document->m_path = path;
    guard(
        [&] {
            QPDF& q = document->m_impl->qpdf;
            q.setSuppressWarnings(true);
            q.setAttemptRecovery(true);
            // Only the empty user password is tried: a document that needs a real one is refused.
            q.processFile(path.c_str(), "");
        },
        kErrorDamaged);
    document->m_impl->pages = readPageTree(document->m_impl->qpdf);
    document->refuseLostObjects();
    return document;
}

void Document::refuseLostObjects()
{
    const std::string lost = guard([&] { return m_impl->reachableLoss(m_path); });
    if (!lost.empty())
        throw Error(kErrorLostObject, "an object of the file cannot be read as it is: " + lost);
}

Version Document::version() const
{
    return guard([&] {
        Version v;
        QPDF& q = m_impl->qpdf;
        std::string text = q.getPDFVersion();
        size_t dot = text.find('.');
        v.major = static_cast<unsigned>(std::strtoul(text.substr(0, dot).c_str(), nullptr, 10));
        if (dot != std::string::npos)
            v.minor = static_cast<unsigned>(std::strtoul(text.substr(dot + 1).c_str(), nullptr, 10));
        v.extensionLevel = q.getExtensionLevel();
        return v;
    });
}

uint32_t Document::flags() const
{
    return guard([&] { return m_impl->qpdf.isLinearized() ? uint32_t(kFlagLinearized) : uint32_t(0); });
}

bool Document::isEncrypted() const
{
    return m_impl->qpdf.isEncrypted();
}

bool Document::permits(Permission operation) const
{
    return guard([&] {
        QPDF& q = m_impl->qpdf;
        switch (operation) {
        case kPermissionExtract:
            return q.allowExtractAll();
        case kPermissionModify:
            return q.allowModifyOther();
        }
        return false;
    });
}

int Document::pageCount() const
{
    return static_cast<int>(m_impl->pages.size());
}

Object Document::page(int index) const
{
    if (index < 0 || index >= pageCount())
        throw Error(kErrorGeneral, "no such page");
    return ObjectAccess::wrap(m_impl->pages[static_cast<size_t>(index)]);
}

std::vector<Object> Document::allObjects() const
{
    return guard([&] {
        std::vector<Object> all;
        for (QPDFObjectHandle& handle : m_impl->qpdf.getAllObjects())
            all.push_back(ObjectAccess::wrap(handle));
        return all;
    });
}

Object Document::pageResources(int index) const
{
    Object dictionary = page(index);
    return guard([&] {
        QPDFPageObjectHelper helper(ObjectAccess::handle(dictionary));
        return ObjectAccess::wrap(helper.getAttribute("/Resources", false));
    });
}

double Document::userUnit(int index) const
{
    Object unit = page(index).get("UserUnit");
    if (unit.isNumber()) {
        double u = unit.numberValue();
        if (u > 0)
            return u;
    }
    return 1.0;
}

Object Document::catalog() const
{
    return guard([&] { return ObjectAccess::wrap(m_impl->qpdf.getRoot()); });
}

Object Document::trailer() const
{
    return guard([&] { return ObjectAccess::wrap(m_impl->qpdf.getTrailer()); });
}

bool Document::isCollection() const
{
    return catalog().get("Collection").isDictionary();
}

std::string Document::infoValue(const std::string& key) const
{
    Object value = trailer().get("Info").get(key);
    return value.type() == kTypeString ? value.stringValue() : std::string();
}

namespace {

Object infoDictionary(Document& document)
{
    Object trailer = document.trailer();
    Object info = trailer.get("Info");
    if (!info.isDictionary()) {
        info = document.makeIndirect(Object::newDictionary());
        trailer.put("Info", info);
    }
    return info;
}

} // namespace

void Document::setInfoValue(const std::string& key, const std::string& value)
{
    infoDictionary(*this).put(key, Object::newString(value));
}

std::string Document::infoName(const std::string& key) const
{
    Object value = trailer().get("Info").get(key);
    return value.isName() ? value.nameValue() : std::string();
}

void Document::setInfoName(const std::string& key, const std::string& name)
{
    infoDictionary(*this).put(key, Object::newName(name));
}

std::string Document::xmpPacket() const
{
    Object metadata = catalog().get("Metadata");
    if (!metadata.isStream())
        return std::string();
    try {
        return metadata.decodedStreamData(kMaxPacketBytes);
    } catch (const Error&) {
        return std::string();
    }
}

void Document::setXmpPacket(const std::string& packet)
{
    Object stream = newStream(packet);
    stream.put("Type", Object::newName("Metadata"));
    stream.put("Subtype", Object::newName("XML"));
    catalog().put("Metadata", stream);
}

Object Document::newStream(const std::string& bytes)
{
    return guard([&] { return ObjectAccess::wrap(m_impl->qpdf.newStream(bytes)); });
}

Object Document::makeIndirect(const Object& object)
{
    return guard([&] { return ObjectAccess::wrap(m_impl->qpdf.makeIndirectObject(ObjectAccess::handle(object))); });
}

namespace {

// Writes of a document with the options of one save.
class DocumentWriter {
public:
    // afterRead runs once a write has read the whole document, before the file it is written
    // to is complete.
    DocumentWriter(QPDF& document, const SaveOptions& options, std::function<void()> afterRead)
        : m_document(document), m_options(options), m_afterRead(std::move(afterRead))
    {
    }

    bool linearises() const { return m_options.linearize; }
    // The stream whose data a write may replace.
    void setSettled(QPDFObjectHandle stream) { m_settled = stream; }

    // Linearising changes the document it writes, so a second save of it would be broken: a
    // linearised file is written from a copy, read from the document written plainly to memory.
    void writePlain()
    {
        QPDFWriter plain(m_document);
        plain.setOutputMemory();
        configure(plain, m_document, false);
        plain.write();
        m_afterRead();
        m_plain = plain.getBufferSharedPointer();
        if (m_settled.isInitialized())
            m_settledInCopy = plain.getRenumberedObjGen(m_settled.getObjGen());
    }
    uint64_t plainLength() const { return m_plain ? m_plain->getSize() : 0; }

    // Writes the file, with the settled stream's data replaced when `data` is given (in the
    // document, or in the linearised file's copy); answers where that stream's object lies in
    // the file, 0 when nowhere.
    uint64_t writeFile(const std::string& path, const std::string* data)
    {
        if (!m_options.linearize) {
            if (data)
                replaceData(m_settled, *data);
            QPDFWriter writer(m_document, path.c_str());
            configure(writer, m_document, false);
            writer.write();
            m_afterRead();
            return m_settled.isInitialized() ? offsetOf(writer, m_settled.getObjGen()) : 0;
        }
        if (!m_plain)
            writePlain();
        QPDF copy;
        readCopy(copy);
        QPDFObjectHandle inCopy;
        if (m_settled.isInitialized()) {
            inCopy = copy.getObjectByObjGen(m_settledInCopy);
            if (data && inCopy.isStream())
                replaceData(inCopy, *data);
        }
        QPDFWriter writer(copy, path.c_str());
        configure(writer, copy, true);
        writer.write();
        return inCopy.isStream() ? offsetOf(writer, inCopy.getObjGen()) : 0;
    }

    uint64_t count()
    {
        Pl_Discard discard;
        Pl_Count counted("pdfl count", &discard);
        if (!m_options.linearize) {
            QPDFWriter writer(m_document);
            writer.setOutputPipeline(&counted);
            configure(writer, m_document, false);
            writer.write();
            m_afterRead();
            return static_cast<uint64_t>(counted.getCount());
        }
        writePlain();
        QPDF copy;
        readCopy(copy);
        QPDFWriter writer(copy);
        writer.setOutputPipeline(&counted);
        configure(writer, copy, true);
        writer.write();
        return static_cast<uint64_t>(counted.getCount());
    }

    static void replaceData(QPDFObjectHandle stream, const std::string& data)
    {
        stream.replaceStreamData(data, QPDFObjectHandle::newNull(), QPDFObjectHandle::newNull());
    }

private:
    void configure(QPDFWriter& writer, QPDF& source, bool linearize)
    {
        writer.setPreserveEncryption(true);
        writer.setCompressStreams(m_options.compressStreams);
        writer.setObjectStreamMode(m_options.objectStreams ? qpdf_o_generate : qpdf_o_disable);
        writer.setLinearization(linearize);
        if (!source.isEncrypted())
            writer.setDeterministicID(true);
        if (m_options.major != 0)
            writer.setMinimumPDFVersion(std::to_string(m_options.major) + "." + std::to_string(m_options.minor));
    }
    void readCopy(QPDF& copy)
    {
        copy.setSuppressWarnings(true);
        copy.processMemoryFile("linearised copy", reinterpret_cast<const char*>(m_plain->getBuffer()),
                               m_plain->getSize(), "");
    }
    static uint64_t offsetOf(QPDFWriter& writer, QPDFObjGen og)
    {
        std::map<QPDFObjGen, QPDFXRefEntry> table = writer.getWrittenXRefTable();
        auto entry = table.find(writer.getRenumberedObjGen(og));
        if (entry == table.end() || entry->second.getType() != 1)
            return 0;
        return static_cast<uint64_t>(entry->second.getOffset());
    }

    QPDF& m_document;
    const SaveOptions& m_options;
    std::function<void()> m_afterRead;
    std::shared_ptr<Buffer> m_plain;
    QPDFObjectHandle m_settled;
    QPDFObjGen m_settledInCopy;
};

// Written files are settled in a few rounds at most: the data's length follows from the
// file's, and the file's from the data's only through the number of its digits.
constexpr int kSettleRounds = 4;

uint64_t fileLength(const std::string& path)
{
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        throw Error(kErrorFile, "cannot examine " + path + ": " + std::strerror(errno));
    return static_cast<uint64_t>(st.st_size);
}

std::string rawData(QPDFObjectHandle stream)
{
    std::shared_ptr<Buffer> data = stream.getRawStreamData();
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

// Writes the file once and settles the stream in it; only when its bytes cannot be changed or
// moved in place is it written again, with data of the settled length.
void writeSettled(DocumentWriter& writer, QPDFObjectHandle stream, SettledStream& settled, const std::string& path)
{
    writer.setSettled(stream);
    std::string data = rawData(stream);
    const std::string* replaced = nullptr;
    if (writer.linearises()) {
        // The plain write comes first and is nearly as long as the linearised file, so the
        // data takes the length settled from it before the file is written.
        writer.writePlain();
        if (settled.settledLength(writer.plainLength(), data.size(), true) != data.size()) {
            data = settled.settledData(writer.plainLength());
            replaced = &data;
        }
    }
    for (int round = 0; round < kSettleRounds; ++round) {
        uint64_t offset = writer.writeFile(path, replaced);
        if (offset == 0)
            throw Error(kErrorFile, "the settled stream is not in the saved file");
        StreamInSavedFile file;
        bool found = file.locate(path, offset, data);
        uint64_t length = found ? file.fileLength() : fileLength(path);
        uint64_t dataLength = settled.settledLength(length, data.size(), false);
        uint64_t finalLength = length;
        if (found && file.planLength(dataLength, finalLength)) {
            std::string final = settled.settledData(finalLength);
            if (final.size() != dataLength)
                throw Error(kErrorGeneral, "settled data of another length than asked for");
            file.write(final);
            DocumentWriter::replaceData(stream, final);
            return;
        }
        std::string next = settled.settledData(length);
        if (!found && next == data) {
            // The file already holds the settled data, as the writer encrypted it, say.
            DocumentWriter::replaceData(stream, data);
            return;
        }
        data = next;
        replaced = &data;
    }
    throw Error(kErrorFile, "the settled stream cannot be written into the file");
}

} // namespace

void Document::save(const std::string& path, const SaveOptions& options, SettledStream* settled)
{
    std::string pattern = path + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw Error(kErrorFile, "cannot create a file beside " + path + ": " + std::strerror(errno));
    // mkstemp makes the file private; it gets the mode the replaced file had.
    ::fchmod(fd, modeForNewFile(path));
    ::close(fd);
    std::string temporary(name.data());
    try {
        guard(
            [&] {
                QPDF& q = m_impl->qpdf;
                refuseLongPredictorRowsAnywhere(q);
                // The writer reads every object the document reaches.
                DocumentWriter writer(q, options, [this] { refuseLostObjects(); });
                QPDFObjectHandle stream = settled ? ObjectAccess::handle(settled->stream()) : QPDFObjectHandle();
                if (settled && stream.isStream())
                    writeSettled(writer, stream, *settled, temporary);
                else
                    writer.writeFile(temporary, nullptr);
            },
            kErrorFile);
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        int e = errno;
        std::remove(temporary.c_str());
        throw Error(kErrorFile, "cannot replace " + path + ": " + std::strerror(e));
    }
}

uint64_t Document::savedLength(const SaveOptions& options)
{
    return guard(
        [&] {
            refuseLongPredictorRowsAnywhere(m_impl->qpdf);
            return DocumentWriter(m_impl->qpdf, options, [this] { refuseLostObjects(); }).count();
        },
        kErrorFile);
}

} // namespace pdfl
