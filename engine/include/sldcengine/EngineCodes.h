// Every number the engine reports or keys on, named once: run states, error codes, file types,
// stand-alone and PDF optimiser results and the two numberings of the Office families.
#pragma once

#include <cstdint>

namespace sldcengine {

// Outcome of one run; 0 until the run starts.
enum EngineState : int {
    STATE_NONE = 0,
    STATE_DONE = 1,
    STATE_FAILED = 2,
    STATE_NOT_HANDLED = 3,
};

// Reason of a failed run; 0 when there is none. The host turns each into a text of its own,
// so the numbers are fixed and the gaps (13, 14, 19, 20, 22, 24, 25) stay unused.
enum EngineError : int {
    ERROR_NONE = 0,
    ERROR_PDF_OPEN_OR_SAVE = 1, // the PDF cannot be opened, or saving it failed
    ERROR_PDF_PORTFOLIO = 2, // the PDF is a portfolio
    ERROR_SIGNED = 3, // a signed package or signed PDF
    ERROR_TAGGING = 4, // tagging the output or repairing its zip flags failed
    ERROR_NOT_REDUCED = 5, // the output did not become small enough
    ERROR_ENCRYPTED = 6, // an encrypted file, or a PDF refused for lack of permissions
    ERROR_PICTURE_FAILED = 7, // the picture optimiser failed on a JPEG file, or a PDF run was cancelled
    ERROR_NOT_SUPPORTED = 8, // no supported type, or no compound file after all
    ERROR_GENERAL = 9, // any other failure; detail code and text may say more
    ERROR_NEW_VERSION = 10, // made by a newer Office, or a newer PDF version
    ERROR_ALREADY_OPTIMIZED = 11, // the tag shows settings at least as strong
    ERROR_OLD_VERSION = 12, // an old PowerPoint format without a usable copy
    ERROR_MISSING_VERSION_DATA = 15, // the application data of a package is missing
    ERROR_TIFF_COMPRESSED = 16, // the TIFF input is already compressed
    ERROR_TIFF_UNSUPPORTED_TAGS = 17, // the TIFF input holds tags that cannot be carried over
    ERROR_NO_SPACE_OR_MEMORY = 18, // no space left on the device, or out of memory
    ERROR_TIFF_COPY_FAILED = 21, // copying a TIFF directory failed; the detail text says why
    ERROR_PDF_LIBRARY = 23, // the PDF library raised an error; detail code and text are its own
    ERROR_WRITE_REFUSED = 26, // writing was refused (permission, read-only file system)
};

// Result of the PDF optimiser, which the entry maps to its error codes.
enum PdfResult : int {
    PDF_SAVED = 0,
    PDF_PASS_NOT_SMALLER = 1, // a content pass ended with its own result 1
    PDF_CANCELLED = 2,
    PDF_CANNOT_OPEN = 3,
    PDF_SAVE_FAILED = 4,
    PDF_PORTFOLIO = 5,
    PDF_SIGNED = 6,
    PDF_LIBRARY_ERROR = 7,
    PDF_PERMISSION_REFUSED = 8,
    PDF_NEWER_VERSION = 9,
};

// Office family of a document; keys the settings map for embedded documents.
enum OfficeType : int {
    OFFICE_POWERPOINT = 1,
    OFFICE_WORD = 2,
    OFFICE_EXCEL = 3,
};

// Office kind of a package file name, by its extension. Not the numbering of OfficeType:
// callers map WORD to OFFICE_WORD, PRESENTATION to OFFICE_POWERPOINT, SPREADSHEET to OFFICE_EXCEL.
enum PackageKind : int {
    PACKAGE_NONE = 0,
    PACKAGE_WORD = 1,
    PACKAGE_PRESENTATION = 2,
    PACKAGE_SPREADSHEET = 3,
};

} // namespace sldcengine

namespace sdng {

// The engine's file-type codes; the same numbers name the host's settings requests.
enum FileType : int {
    FT_NONE = 0,
    FT_PPT = 1,
    FT_DOC = 2,
    FT_XLS = 3,
    FT_PPTX = 4,
    FT_DOCX = 5,
    FT_XLSX = 6,
    FT_JPEG = 7,
    FT_ZIP = 8,
    FT_PDF = 9,
    FT_ENCRYPTED_OOXML = 10,
    FT_SIGNED_OOXML = 11,
    FT_TIFF = 12,
    FT_PNG = 13,
};

// Outcome of one stand-alone file optimisation.
enum OptimizerExitCode : int32_t {
    OEC_SUCCESS = 0,
    OEC_NOT_SMALLER = 1,
    OEC_FAILURE = 2,
    OEC_TIFF_COMPRESSED = 1000,
    OEC_TIFF_UNSUPPORTED_TAGS = 1001,
    OEC_TIFF_COPY_FAILED = 1002,
};

} // namespace sdng
