// The engine's failures: a class with a fixed text, owning an optional detail.
#pragma once

#include <cstdint>
#include <memory>

#include "base/ErrorDetail.h"

class Exception {
public:
    // Takes ownership of the detail (which may be null).
    explicit Exception(ErrorDetail* detail = nullptr);
    virtual ~Exception();
    virtual sdstring typeDescription() const;

    int64_t code() const;
    sdstring description() const;
    const ErrorDetail* detail() const { return m_detail.get(); }

private:
    // Shared so that the copies the language may make while throwing keep one owner.
    std::shared_ptr<ErrorDetail> m_detail;
};

#define SLDC_DECLARE_EXCEPTION(Name, Base)                                                                             \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        explicit Name(ErrorDetail* detail = nullptr) : Base(detail) { }                                                \
        sdstring typeDescription() const override;                                                                     \
    };

// A class that keeps its base's text.
#define SLDC_DECLARE_EXCEPTION_INHERITED(Name, Base)                                                                   \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        explicit Name(ErrorDetail* detail = nullptr) : Base(detail) { }                                                \
    };

SLDC_DECLARE_EXCEPTION(IOException, Exception)
SLDC_DECLARE_EXCEPTION(FileCreateException, IOException)
SLDC_DECLARE_EXCEPTION(FileNotFoundException, IOException)
SLDC_DECLARE_EXCEPTION(SeekNotSupportedException, IOException)
SLDC_DECLARE_EXCEPTION(TempFileCreationException, IOException)
SLDC_DECLARE_EXCEPTION(UnexpectedEOFException, IOException)
SLDC_DECLARE_EXCEPTION(ZipException, Exception)
SLDC_DECLARE_EXCEPTION(ZipFileNotFoundException, ZipException)
SLDC_DECLARE_EXCEPTION(EntryInZipNotFoundException, ZipException)
SLDC_DECLARE_EXCEPTION(ZipExtractException, ZipException)
SLDC_DECLARE_EXCEPTION(ZeroSizeXMLException, ZipException)
SLDC_DECLARE_EXCEPTION(EntryInZipNotDeletedException, ZipException)
SLDC_DECLARE_EXCEPTION(ZipAppendException, ZipException)
SLDC_DECLARE_EXCEPTION(ZipWriteException, ZipException)
SLDC_DECLARE_EXCEPTION(sdXMLGeneralException, Exception)
SLDC_DECLARE_EXCEPTION(sdDOMException, sdXMLGeneralException)
SLDC_DECLARE_EXCEPTION(sdXMLException, sdXMLGeneralException)
SLDC_DECLARE_EXCEPTION(FatalImageException, Exception)
SLDC_DECLARE_EXCEPTION(RasterImageException, Exception)
SLDC_DECLARE_EXCEPTION(CMYKJpegNotSupportedException, RasterImageException)
SLDC_DECLARE_EXCEPTION(FileSignedException, Exception)
SLDC_DECLARE_EXCEPTION(FileEncryptedException, Exception)
SLDC_DECLARE_EXCEPTION(NewVersionException, Exception)
SLDC_DECLARE_EXCEPTION(NewVersionMissingDataException, Exception)
SLDC_DECLARE_EXCEPTION(OldVersionException, Exception)
SLDC_DECLARE_EXCEPTION_INHERITED(OLEStorageException, Exception)
SLDC_DECLARE_EXCEPTION(OLEStorageSharingException, OLEStorageException)
SLDC_DECLARE_EXCEPTION(OLEStorageNotStorageException, OLEStorageException)
SLDC_DECLARE_EXCEPTION(MSOfficeSavedFileException, Exception)
SLDC_DECLARE_EXCEPTION(RecordSizeException, Exception)
SLDC_DECLARE_EXCEPTION(RecordTypeException, Exception)
SLDC_DECLARE_EXCEPTION_INHERITED(PropertySizeException, Exception)
SLDC_DECLARE_EXCEPTION(UnexpectedStructureException, Exception)

// The cancellation signal raised by the Word optimiser. It is no Exception: a cancellation
// is no failure, and no handler of failures on its way to the entry takes it for one.
class CancelSignal { };
extern const CancelSignal kCancelSignal;
