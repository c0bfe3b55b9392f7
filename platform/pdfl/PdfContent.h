// The content of a page, form or other XObject parsed into the elements the engine walks
// (images, forms, other XObjects, marked-content containers), each with its matrix and
// the byte range it came from, so that edits splice bytes and leave the rest identical.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pdfl/PdfMatrix.h"
#include "pdfl/PdfObject.h"

namespace pdfl {

class Document;
namespace detail {
struct ContentAccess;
}

// Element types; the numbers are the ones callers store and compare.
enum ElementType : int {
    kElementContent = 0,
    kElementImage = 3,
    kElementForm = 4,
    kElementXObject = 6,
    kElementContainer = 12
};

struct Element {
    ElementType type = kElementContent;
    // The current transformation where the element is drawn, relative to the start of its
    // content; for a form it already includes the form's own /Matrix.
    Matrix matrix;
    // Image, form and other XObjects: the stream and its resource name; null for inline images.
    Object xobject;
    std::string resourceName;
    // Inline images: the dictionary as written (abbreviations kept) and the data bytes.
    bool inlineImage = false;
    Object inlineDictionary;
    std::string inlineData;
    // Containers: the marked-content tag, the property list (null when none) and the
    // elements between the begin and end operators.
    std::string tag;
    Object properties;
    std::vector<Element> children;
    // Bytes [begin, end) of the content that make up the element, operands included.
    uint64_t begin = 0;
    uint64_t end = 0;
    // Containers: the end of the opening operator (BMC or BDC), so that it can be rewritten
    // alone.
    uint64_t headerEnd = 0;
};

// The operators of a content that decide which glyphs it draws, in content order, so that
// the font walk reads the same parse as the image passes. Inline images are skipped whole.
struct TextOperation {
    enum Kind : uint8_t {
        kSave, // q
        kRestore, // Q
        kSetFont, // Tf: the font's resource name, with its "/"
        kSetState, // gs: the graphics state's resource name, with its "/"
        kShow, // one string of Tj, ', " or TJ: its bytes
        kDraw // Do: the XObject's resource name, with its "/"
    };
    Kind kind;
    std::string operand;
};

class Content {
public:
    // A page's content (its streams joined). Raises kErrorBadPageContent when it cannot be
    // parsed or read, or when it or what its parse records would take more memory than the
    // document's parsed contents may (a floor, and more in proportion to the file).
    static std::unique_ptr<Content> ofPage(Document& document, int pageIndex);
    // A form XObject's content; its /Resources, else the enclosing ones, resolve names.
    static std::unique_ptr<Content> ofForm(Document& document, const Object& form, const Object& enclosingResources);
    // Any stream parsed as content with the given resources.
    static std::unique_ptr<Content> ofStream(Document& document, const Object& stream, const Object& resources);
    ~Content();
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;

    const std::vector<Element>& elements() const;
    const std::vector<TextOperation>& textOperations() const;
    const Object& resources() const;
    // The bytes that were parsed.
    const std::string& bytes() const;

    // Edits, applied in order of position by writeBack: the element's bytes are replaced
    // (removed for an empty text). Ranges that overlap an earlier edit raise kErrorGeneral.
    void replace(const Element& element, const std::string& bytes);
    void remove(const Element& element) { replace(element, std::string()); }
    bool changed() const;
    // The bytes with the edits applied.
    std::string editedBytes() const;
    // Writes the edited bytes into the page (one new content stream) or the stream.
    void writeBack();

private:
    friend struct detail::ContentAccess;
    struct Impl;
    Content();
    std::unique_ptr<Impl> m_impl;
};

} // namespace pdfl
