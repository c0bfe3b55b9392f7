// A per-file log of the image uses of one PDF and the reasons that decided each, written
// as comma-separated lines into the user's Documents folder; plus printable forms of PDF
// objects and colour spaces.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "sldcengine/sdstring.h"
#include "pdfl/PdfImage.h"
#include "pdfl/PdfObject.h"

class PDFFileLogger {
public:
    struct PDFImageData {
        int64_t imageSizeBefore = 0;
        int64_t imageSizeAfter = 0;
        sdstring external;
        sdstring mask;
        sdstring decodeArray;
        std::string colourSpace;
        sdstring components;
        std::string filter;
        sdstring bitsPerComponent;
        sdstring alternate;
        sdstring softMaskMatte;
        std::string decodeParameters;
        sdstring resizeNegative;
        sdstring filterExists;
        sdstring getImageException;
        sdstring resizeProblem;
        sdstring generalLibraryException;
        bool multipleFilters = false;
        bool notListed1 = false;
        bool notListed2 = false;
        int32_t asciiFilterState = 0;
    };

    PDFFileLogger();

    void setUniqueId(const sdstring& id);
    void setFileName(const sdstring& name) { m_fileName = name; }
    void setFileSizes(int64_t before, int64_t after);
    void addImageData(const PDFImageData& record);
    void reset();
    PDFImageData* next();
    void write();
    sdstring constructLogText();
    void writeToFile(const sdstring& text);
    // The log file's path for the unique id.
    sdstring logPath() const;
    static sdstring userDocsPath();
    static std::string cosObjToString(const pdfl::Object& object);
    static std::string getColourSpaceDescription(const pdfl::ColourSpace& colourSpace);

    static const wchar_t* const kHeaderLine;

private:
    int64_t m_sizeBefore = 0;
    int64_t m_sizeAfter = 0;
    std::list<PDFImageData> m_records;
    std::list<PDFImageData>::iterator m_cursor;
    sdstring m_fileName;
    sdstring m_uniqueId;
};
