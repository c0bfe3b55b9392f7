// An open PDF document: version, pages, Info and XMP metadata, permissions, saving.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfl/PdfObject.h"

namespace pdfl {

struct DocumentAccess;

struct Version {
    unsigned major = 0;
    unsigned minor = 0;
    int extensionLevel = 0;
};

// Operations a caller may ask permission for; the numbers are the ones callers pass.
enum Permission : int {
    kPermissionExtract = 4, // take content out of the document
    kPermissionModify = 5 // change the document
};

// Document flags.
enum DocumentFlag : uint32_t { kFlagLinearized = 0x400 };

struct SaveOptions {
    bool linearize = false;
    // Object streams and a compressed cross-reference (needs PDF 1.5 or later).
    bool objectStreams = false;
    // Uncompressed streams are compressed.
    bool compressStreams = true;
    // The version written; 0.0 keeps the document's.
    unsigned major = 0;
    unsigned minor = 0;
};

// A stream of a document whose data is settled once a save knows the length of the file it
// writes: a record of the file's own size, say. The stream is uncompressed; its data, as it
// stands, is what the save writes first.
class SettledStream {
public:
    virtual ~SettledStream() = default;
    virtual Object stream() const = 0;
    // The length the data must have in a file that, with the data `dataLength` bytes long,
    // is `fileLength` bytes long. With `estimate` the file's length is only near the one
    // the file will have (a first write that is not the file), and a guess will do.
    virtual uint64_t settledLength(uint64_t fileLength, uint64_t dataLength, bool estimate) = 0;
    // The data, exactly as long as the last settledLength answered, of a file of this length.
    virtual std::string settledData(uint64_t fileLength) = 0;
};

class Document {
public:
    // Opens the file at the path (its bytes as given, no normalisation). A damaged file is
    // repaired where it can be. Raises kErrorPasswordRequired for an encrypted file that
    // needs a password, kErrorFile when it cannot be read, kErrorBadPageTree when the pages
    // cannot be walked (a loop, nesting far deeper than any real file's) or one of them is not
    // a dictionary, kErrorLostObject as refuseLostObjects does, kErrorDamaged otherwise.
    static std::unique_ptr<Document> open(const std::string& path);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    const std::string& path() const { return m_path; }
    Version version() const;
    uint32_t flags() const;
    bool isEncrypted() const;
    bool permits(Permission operation) const;

    int pageCount() const;
    // The page dictionary of index 0..count-1; raises kErrorGeneral outside.
    Object page(int index) const;
    // The page's /Resources, inherited from its parents where the page has none; null when none.
    Object pageResources(int index) const;
    // The page's /UserUnit, 1.0 when absent or not a positive number.
    double userUnit(int index) const;

    Object catalog() const;
    // Every indirect object of the document, in object-number order.
    std::vector<Object> allObjects() const;
    Object trailer() const;
    // A portfolio: the catalog holds a /Collection dictionary.
    bool isCollection() const;

    // Info dictionary text values (bytes as stored; PDFDocEncoding or UTF-16BE with BOM).
    // Empty when absent.
    std::string infoValue(const std::string& key) const;
    // Sets the value; creates the Info dictionary when needed.
    void setInfoValue(const std::string& key, const std::string& value);
    // A name-valued Info entry (such as Trapped), empty when absent or not a name.
    std::string infoName(const std::string& key) const;
    void setInfoName(const std::string& key, const std::string& name);

    // The XMP packet of the catalog's /Metadata stream, empty when there is none.
    std::string xmpPacket() const;
    // Stores the packet as the catalog's /Metadata stream (uncompressed, /Type /Metadata).
    void setXmpPacket(const std::string& packet);

    // A new indirect stream of this document holding the bytes, with no filter.
    Object newStream(const std::string& bytes);
    Object makeIndirect(const Object& object);

    // Writes the document to a new file beside the path, then renames it onto the path,
    // so that an existing file (also the one opened) is replaced only once the new one is
    // complete. The /ID is derived from the content when the document is not encrypted;
    // encryption is kept. Raises kErrorFile on failure, kErrorLostObject as refuseLostObjects
    // does once every object the document reaches is read, and leaves no new file behind.
    // With a settled stream, the file is written once with the stream's data as it stands;
    // its data then takes the settled length, what follows it moving in the file, and the
    // settled data is written in its place. Only a file whose layout does not let its bytes
    // move (linearised, encrypted data) is written again. The stream keeps the data the
    // file holds.
    void save(const std::string& path, const SaveOptions& options, SettledStream* settled = nullptr);
    // The length of the file that save would write, counted without writing it.
    uint64_t savedLength(const SaveOptions& options);

    // Raises kErrorLostObject when an object read so far could only be read as something the
    // file does not hold: the library drops an object nested past its depth or a damaged
    // token (null in its place), stream data it cannot find, an object the cross-reference
    // table names but the file lacks. Repairs that keep the content (a cross-reference table
    // rebuilt, a stream length recovered) are no loss; nor is anything of content streams, nor
    // damage in objects the document does not reach.
    void refuseLostObjects();

private:
    friend struct DocumentAccess;
    struct Impl;
    Document();
    std::unique_ptr<Impl> m_impl;
    std::string m_path;
};

} // namespace pdfl
