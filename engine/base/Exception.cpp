/*
 * Builds the code and text reported for an engine failure. The base class combines the fixed text
 * of the thrown class with the optional detail: typeDescription() is virtual and supplies the
 * first part, the detail supplies the code and the bracketed rest. The macro list below defines
 * that fixed text for each class that has its own.
 */
#include "base/Exception.h"

// The header's extern declaration gives this const object external linkage; without it the
// definition would be private to this source.
const CancelSignal kCancelSignal{};

Exception::Exception(ErrorDetail* detail) : m_detail(detail) { }
Exception::~Exception() = default;
sdstring Exception::typeDescription() const
{
    return L"General exception";
}
int64_t Exception::code() const
{
    // Without a detail the code is 0, which is also what a text-only detail answers, so 0 does not
    // mean success.
    return m_detail ? m_detail->code() : 0;
}
sdstring Exception::description() const
{
    // The virtual call picks the text of the class actually thrown, so handlers should catch by
    // reference; a copy into a plain Exception would say "General exception". For example,
    // FileNotFoundException with StringErrorDetail(L"a.zip") gives "File not found [a.zip]".
    sdstring text = typeDescription();
    if (m_detail)
        text += L" [" + m_detail->description() + L"]";
    return text;
}

// Each use must match a class declared with SLDC_DECLARE_EXCEPTION, which declares the override
// defined here. Classes declared with the INHERITED form must not appear in the list, as they have
// no such override.
#define SLDC_DEFINE_EXCEPTION_TEXT(Name, Text)                                                                         \
    sdstring Name::typeDescription() const                                                                             \
    {                                                                                                                  \
        return Text;                                                                                                   \
    }

SLDC_DEFINE_EXCEPTION_TEXT(IOException, L"I/O exception")
SLDC_DEFINE_EXCEPTION_TEXT(FileCreateException, L"File creation failed")
SLDC_DEFINE_EXCEPTION_TEXT(FileNotFoundException, L"File not found")
SLDC_DEFINE_EXCEPTION_TEXT(SeekNotSupportedException, L"Seek not supported for this stream type")
SLDC_DEFINE_EXCEPTION_TEXT(TempFileCreationException, L"Temporary file creation failed")
SLDC_DEFINE_EXCEPTION_TEXT(UnexpectedEOFException, L"Unexpected end of stream")
SLDC_DEFINE_EXCEPTION_TEXT(ZipException, L"Zip exception")
SLDC_DEFINE_EXCEPTION_TEXT(ZipFileNotFoundException, L"Zip file not found")
SLDC_DEFINE_EXCEPTION_TEXT(EntryInZipNotFoundException, L"Entry in Zip not found")
SLDC_DEFINE_EXCEPTION_TEXT(ZipExtractException, L"Zip Extraction failed")
SLDC_DEFINE_EXCEPTION_TEXT(ZeroSizeXMLException, L"Failed to extract 0 byte XML file")
SLDC_DEFINE_EXCEPTION_TEXT(EntryInZipNotDeletedException, L"Entry in Zip not deleted")
SLDC_DEFINE_EXCEPTION_TEXT(ZipAppendException, L"Appending to Zip failed")
SLDC_DEFINE_EXCEPTION_TEXT(ZipWriteException, L"Zip Write failed")
SLDC_DEFINE_EXCEPTION_TEXT(sdXMLGeneralException, L"XML general exception")
SLDC_DEFINE_EXCEPTION_TEXT(sdDOMException, L"DOM exception")
SLDC_DEFINE_EXCEPTION_TEXT(sdXMLException, L"XML exception parsing file")
SLDC_DEFINE_EXCEPTION_TEXT(FatalImageException, L"Fatal image exception")
SLDC_DEFINE_EXCEPTION_TEXT(RasterImageException, L"Raster image processing exception")
SLDC_DEFINE_EXCEPTION_TEXT(CMYKJpegNotSupportedException, L"CMYK JPEG not supported exception")
SLDC_DEFINE_EXCEPTION_TEXT(FileSignedException, L"File is signed")
SLDC_DEFINE_EXCEPTION_TEXT(FileEncryptedException, L"File is encrypted")
SLDC_DEFINE_EXCEPTION_TEXT(NewVersionException, L"File created by new version of Office")
SLDC_DEFINE_EXCEPTION_TEXT(NewVersionMissingDataException, L"Application data not found")
SLDC_DEFINE_EXCEPTION_TEXT(OldVersionException, L"Old version of PowerPoint")
SLDC_DEFINE_EXCEPTION_TEXT(OLEStorageSharingException, L"OLE storage sharing violation")
SLDC_DEFINE_EXCEPTION_TEXT(OLEStorageNotStorageException, L"The file exists but is not a storage object")
SLDC_DEFINE_EXCEPTION_TEXT(
    MSOfficeSavedFileException,
    L"The file was not created in Microsoft Office directly (it was created in a 3rd party application).")
SLDC_DEFINE_EXCEPTION_TEXT(RecordSizeException, L"Unexpected record size exception")
SLDC_DEFINE_EXCEPTION_TEXT(RecordTypeException, L"Unexpected record type exception")
SLDC_DEFINE_EXCEPTION_TEXT(UnexpectedStructureException, L"Unexpected file structure exception")
