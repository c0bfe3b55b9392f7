#include "pdfl/PdfDocument.h"

#include "pdfl/PdfLibrary.h"
#include "pdfl/PdfXmp.h"
#include "pdfl/detail/QpdfAccess.h"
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

// The pages in order. The library reads an object it cannot parse (one nested past its depth
// limit, say) as null and keeps it in the page list; such a page has lost its content, so the
// document is damaged rather than a document with an empty page.
std::vector<QPDFObjectHandle> readPageTree(QPDF& q)
{
    std::vector<QPDFObjectHandle> pages = guard([&] { return q.getAllPages(); }, kErrorBadPageTree);
    for (size_t i = 0; i < pages.size(); ++i)
        if (!pages[i].isDictionary())
            throw Error(kErrorBadPageTree, "page " + std::to_string(i + 1) + " cannot be read as a dictionary");
    return pages;
}

} // namespace

struct Document::Impl {
    QPDF qpdf;
    std::vector<QPDFObjectHandle> pages;
};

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
    return document;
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
    DocumentWriter(QPDF& document, const SaveOptions& options) : m_document(document), m_options(options) { }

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
                DocumentWriter writer(m_impl->qpdf, options);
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
    return guard([&] { return DocumentWriter(m_impl->qpdf, options).count(); }, kErrorFile);
}

} // namespace pdfl
