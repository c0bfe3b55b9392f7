// Result codes of the PDF optimisation and its content passes.
#pragma once

namespace SDPDFNS {

enum PDFResult : int {
    kPDFSaved = 0,
    kPDFPassFailed = 1,   // a content pass ended with its own result 1
    kPDFCancelled = 2,
    kPDFCannotOpen = 3,
    kPDFSaveFailed = 4,
    kPDFCollection = 5,
    kPDFSigned = 6,
    kPDFLibraryError = 7,
    kPDFProtected = 8,
    kPDFTooNew = 9
};

} // namespace SDPDFNS
