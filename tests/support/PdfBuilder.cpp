// Everything is collected in one in-memory qpdf document, and no file exists until write().
// Dictionaries are put together as PDF text and parsed against that document; object(), stream(),
// image() and form() answer a reference string that later text can name. So parts are made first,
// then the page whose resources refer to them. The macro must stand before the qpdf headers, which
// read it to choose their smart pointer interface.
#define POINTERHOLDER_TRANSITION 4
#include "PdfBuilder.h"

#include <qpdf/Pl_Buffer.hh>
#include <qpdf/Pl_Flate.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

namespace sldctest {

// Defined here so that users of the header need no qpdf headers.
struct PdfBuilder::Impl {
    QPDF q;
};

std::string deflated(const std::string& bytes)
{
    Pl_Buffer out("out");
    Pl_Flate flate("flate", &out, Pl_Flate::a_deflate);
    flate.write(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // Flushes the compressor and completes the buffer; the result cannot be fetched before this.
    flate.finish();
    auto b = out.getBufferSharedPointer();
    // The length is passed explicitly because compressed data may contain zero bytes.
    return std::string(reinterpret_cast<const char*>(b->getBuffer()), b->getSize());
}

namespace {

// Object 7 of generation 0 gives "7 0 R", the form that PDF text uses to refer to it.
std::string reference(QPDFObjectHandle h)
{
    return std::to_string(h.getObjectID()) + " " + std::to_string(h.getGeneration()) + " R";
}

// A value in PDF syntax; a bare reference only parses inside an array.
QPDFObjectHandle parseValue(QPDF& q, const std::string& text)
{
    return QPDFObjectHandle::parse(&q, "[" + text + "]").getArrayItem(0);
}

} // namespace

PdfBuilder::PdfBuilder() : m_impl(new Impl)
{
    // The document needs its catalog and empty page tree before objects and pages can be added.
    m_impl->q.emptyPDF();
}

// Defaulted here and not in the header, because unique_ptr needs the complete Impl to delete it.
PdfBuilder::~PdfBuilder() = default;

std::string PdfBuilder::object(const std::string& text)
{
    // Parsing with the document as context is what lets the text contain references such as "7 0
    // R"; qpdf throws on malformed text.
    return reference(m_impl->q.makeIndirectObject(QPDFObjectHandle::parse(&m_impl->q, text)));
}

std::string PdfBuilder::stream(const std::string& dictionary, const std::string& bytes, bool flate)
{
    QPDFObjectHandle s = m_impl->q.newStream();
    QPDFObjectHandle dict = QPDFObjectHandle::parse(&m_impl->q, dictionary.empty() ? "<< >>" : dictionary);
    // The dictionary goes in before the data, since setting the data writes /Length, and with
    // flate /Filter, into it. The other order would lose them.
    s.replaceDict(dict);
    if (flate)
        s.replaceStreamData(deflated(bytes), QPDFObjectHandle::newName("/FlateDecode"), QPDFObjectHandle::newNull());
    else
        s.replaceStreamData(bytes, QPDFObjectHandle(), QPDFObjectHandle());
    return reference(s);
}

// The samples must already be packed as the bit depth and colour space demand, for instance by
// patternSamples. The extra text goes into the dictionary unchanged.
std::string PdfBuilder::image(int width, int height, int bits, const std::string& colourSpace,
                              const std::string& samples, const std::string& extra, bool flate)
{
    std::string dict = "<< /Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                       std::to_string(height) + " /BitsPerComponent " + std::to_string(bits) + " /ColorSpace " +
                       colourSpace + " " + extra + " >>";
    return stream(dict, samples, flate);
}

std::string PdfBuilder::form(const std::string& content, const std::string& resources, const std::string& extra)
{
    // The box is fixed and clips the content, so anything drawn outside 0 to 1000 in form space
    // does not show.
    std::string dict = "<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] " +
                       (resources.empty() ? std::string() : "/Resources " + resources) + " " + extra + " >>";
    return stream(dict, content);
}

// The object keeps its number, so references handed out earlier now lead to the new content. That
// allows a form to name itself: make it, then replace it with resources holding its own reference.
// The old dictionary is dropped whole, so /Type, /Subtype and /BBox must be given again.
void PdfBuilder::replaceStream(const std::string& ref, const std::string& dictionary, const std::string& bytes)
{
    QPDFObjectHandle s = parseValue(m_impl->q, ref);
    s.replaceDict(QPDFObjectHandle::parse(&m_impl->q, dictionary));
    s.replaceStreamData(bytes, QPDFObjectHandle(), QPDFObjectHandle());
}

void PdfBuilder::page(const std::string& resources, const std::string& content, double width, double height,
                      const std::string& extra)
{
    QPDFObjectHandle contents = QPDFObjectHandle::newStream(&m_impl->q, content);
    std::string text = "<< /Type /Page /MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) +
                       "] /Resources " + (resources.empty() ? "<< >>" : resources) + " /Contents " +
                       reference(contents) + " " + extra + " >>";
    QPDFObjectHandle page = m_impl->q.makeIndirectObject(QPDFObjectHandle::parse(&m_impl->q, text));
    // False appends the page at the end, so pages appear in the order of the calls.
    QPDFPageDocumentHelper(m_impl->q).addPage(QPDFPageObjectHelper(page), false);
}

// The key comes without its slash and the value in PDF syntax. An existing entry is replaced.
void PdfBuilder::catalogEntry(const std::string& key, const std::string& value)
{
    m_impl->q.getRoot().replaceKey("/" + key, parseValue(m_impl->q, value));
}

void PdfBuilder::infoEntry(const std::string& key, const std::string& value)
{
    QPDFObjectHandle trailer = m_impl->q.getTrailer();
    QPDFObjectHandle info = trailer.getKey("/Info");
    // A new document has no /Info, so the first call creates it as an indirect object and later
    // calls add to the same one.
    if (!info.isDictionary()) {
        info = m_impl->q.makeIndirectObject(QPDFObjectHandle::newDictionary());
        trailer.replaceKey("/Info", info);
    }
    info.replaceKey("/" + key, parseValue(m_impl->q, value));
}

void PdfBuilder::write(const std::string& path, const PdfWriteOptions& options)
{
    QPDFWriter w(m_impl->q, path.c_str());
    // A fixed file ID helps equal input give equal files from run to run.
    w.setStaticID(true);
    w.setCompressStreams(false);
    // Together with the line before, this keeps streams as they were built, so a test finds the
    // filters it asked for.
    w.setDecodeLevel(qpdf_dl_none);
    // AES encryption needs 1.6; a forced lower version would drop it.
    std::string version = options.version.empty() ? (options.encrypt ? "1.6" : "1.4") : options.version;
    w.forcePDFVersion(version, options.extensionLevel);
    // Object streams need PDF 1.5, and qpdf turns them off under a forced lower version. Without
    // encryption the default is 1.4, so options.version has to be raised as well.
    if (options.objectStreams)
        w.setObjectStreamMode(qpdf_o_generate);
    if (options.encrypt) {
        // Encrypted files get a varying ID, so their bytes cannot be compared between runs.
        w.setStaticID(false);
        // allowModify governs annotations and other changes; accessibility, assembling, form
        // filling and printing stay allowed.
        w.setR4EncryptionParametersInsecure(options.userPassword.c_str(), options.ownerPassword.c_str(), true,
                                            options.allowExtract, true, options.allowModify, true, options.allowModify,
                                            qpdf_r3p_full, true, true);
    }
    w.write();
}

std::string patternSamples(int width, int height, int components, int bits)
{
    std::string out;
    // The bit depth must be 1, 2, 4, 8 or 16, or samples would not end exactly on a byte boundary.
    unsigned max = bits == 16 ? 65535u : (1u << bits) - 1;
    for (int y = 0; y < height; ++y) {
        unsigned acc = 0;
        int used = 0;
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                unsigned v = static_cast<unsigned>(x * 7 + y * 13 + c * 5);
                if (bits == 16) {
                    // The factor spreads the small values over the 16-bit range: at x = 1, y = 0,
                    // c = 0 it turns 7 into 16499, stored high byte first as 40 73.
                    v = (v * 2357u) & max;
                    out.push_back(static_cast<char>(v >> 8));
                    out.push_back(static_cast<char>(v & 0xFF));
                    continue;
                }
                v &= max;
                // Earlier samples end up in the higher bits: with 4 bits and one component, the
                // first two samples 0 and 7 make the byte 07.
                acc = (acc << bits) | v;
                used += bits;
                if (used == 8) {
                    out.push_back(static_cast<char>(acc));
                    acc = 0;
                    used = 0;
                }
            }
        }
        // Fills up the row's last byte with zero bits on the right. Three 1-bit samples 0, 1, 0
        // become 40 in hexadecimal.
        if (used > 0)
            out.push_back(static_cast<char>(acc << (8 - used)));
    }
    return out;
}

} // namespace sldctest
