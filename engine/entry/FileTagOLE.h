// The file tag of Office 97-2003 files, kept as two user-defined document properties of the
// compound file: SDTAG as a blob and SDTAG2 as the same bytes in hexadecimal.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/ByteString.h"
#include "entry/StoredFileTag.h"
#include "sldcengine/sdstring.h"

struct tagPROPVARIANT;

class FileTagOLE : public StoredFileTag {
public:
    static const wchar_t kBlobProperty[];
    static const wchar_t kTextProperty[];

    explicit FileTagOLE(const sdstring& path);
    ~FileTagOLE() override;
    FileTagOLE(const FileTagOLE&) = delete;
    FileTagOLE& operator=(const FileTagOLE&) = delete;

    // Rewrites the compound file with the tag; chunks this engine does not know are kept.
    void save() override;

    // True when the file opens as a compound file.
    static bool isStructuredStorage(const sdstring& path);
    // The tag bytes of a property value (blob, or hexadecimal text); empty when none.
    static ByteString bytesOf(const tagPROPVARIANT& value);
    static sdstring hexOf(const ByteString& bytes);
    // Chunks of the content; false for content that is not read.
    bool parse(const ByteString& content);
    ByteString content() const;

private:
    struct Chunk {
        unsigned char type;
        ByteString bytes;
    };
    void load() override;

    std::vector<Chunk> m_foreign;
};
