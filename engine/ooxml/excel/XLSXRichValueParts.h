// Readers of the workbook-level rich-value parts that lead from a cell's value metadata
// to the picture it shows.
#pragma once

#include <utility>
#include <vector>

#include "sldcengine/sdstring.h"
#include "ooxml/XMLPart.h"

// The sheet metadata part: value metadata to rich value index.
class XLSXMetadata : public XMLPart {
public:
    static const wchar_t sdzNS_RICHDATA[];
    // vm counts from 1; -1 when no rich value block answers.
    int GetRichValueIndex(int vm) const;
};

// The rich value structure part: each structure's type and key names.
class XLSXRichValueStructure : public XMLPart {
public:
    adapter::DOMDocument* Load(ZipCompression* archive, const sdstring& path) override;
    int GetStructIndex(const sdstring& type) const;
    int GetKeyIndex(int structIndex, const sdstring& keyName) const;

private:
    std::vector<std::pair<sdstring, std::vector<sdstring>>> m_structures;
};

// The rich value part: the values of each rich value, by key position.
class XLSXRichValue : public XMLPart {
public:
    // -1 when out of range or of another structure; a value that is no integer fails
    // with std::invalid_argument or std::out_of_range.
    int GetIntValue(int richValueIndex, int structIndex, int keyIndex) const;

    // An optional sign and decimal digits within 32 bits; anything else fails.
    static int ParseInt(const sdstring& text);
};

// The rich value relationship part: relationship ids by position, and their targets.
class XLSXRichValueRel : public XMLPart {
public:
    adapter::DOMDocument* Load(ZipCompression* archive, const sdstring& path) override;
    sdstring GetRelId(int index) const;
    sdstring GetTarget(int index) const;

private:
    ZipCompression* m_pZip = nullptr;
};
