#include "pdfl/PdfXmp.h"

#include "pdfl/PdfError.h"

#include <exempi/xmp.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <streambuf>
#include <string>

namespace pdfl {
namespace xmp {

namespace {

struct MetaDeleter {
    void operator()(_Xmp* p) const { xmp_free(p); }
};
struct StringDeleter {
    void operator()(_XmpString* p) const { xmp_string_free(p); }
};
using Meta = std::unique_ptr<_Xmp, MetaDeleter>;
using Text = std::unique_ptr<_XmpString, StringDeleter>;

// The toolkit prints what it refuses (a damaged packet, an unknown namespace) on the standard
// error stream besides returning false; our callers learn of it from the result alone, so its
// words are dropped while it runs. One toolkit call at a time, since the stream is shared.
class QuietToolkit {
public:
    QuietToolkit() : m_guard(lock()), m_previous(std::cerr.rdbuf(&m_drop)) { }
    ~QuietToolkit()
    {
        std::cerr.rdbuf(m_previous);
        std::cerr.clear();
    }
    QuietToolkit(const QuietToolkit&) = delete;
    QuietToolkit& operator=(const QuietToolkit&) = delete;

private:
    struct Drop : std::streambuf {
        int overflow(int c) override { return traits_type::not_eof(c); }
        std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
    };
    static std::mutex& lock()
    {
        static std::mutex m;
        return m;
    }

    std::lock_guard<std::mutex> m_guard;
    Drop m_drop;
    std::streambuf* m_previous;
};

Text newText()
{
    Text t(xmp_string_new());
    if (!t)
        throw Error(kErrorNoMemory, "XMP text");
    return t;
}

// The toolkit is started once per process on first use, whoever calls first.
void ensureToolkit()
{
    static const bool ready = xmp_init();
    if (!ready)
        throw Error(kErrorGeneral, "XMP toolkit cannot be started");
}

// No packet nests its elements more than a few levels deep; the toolkit builds and frees its
// tree by recursion, so that a packet nested a hundred thousand deep would end the process.
const unsigned kMostElementDepth = 2000;

// Raises when the packet's elements nest deeper than the bound. Comments, processing
// instructions, declarations and character data sections are skipped, and a ">" inside a
// quoted attribute value does not end its tag.
void refuseDeepNesting(const std::string& packet)
{
    unsigned depth = 0;
    auto skipTo = [&packet](size_t from, const char* end) {
        size_t at = packet.find(end, from);
        return at == std::string::npos ? packet.size() : at + std::char_traits<char>::length(end);
    };
    for (size_t i = packet.find('<'); i < packet.size(); i = packet.find('<', i)) {
        if (packet.compare(i, 4, "<!--") == 0) {
            i = skipTo(i + 4, "-->");
        } else if (packet.compare(i, 9, "<![CDATA[") == 0) {
            i = skipTo(i + 9, "]]>");
        } else if (packet.compare(i, 2, "<?") == 0) {
            i = skipTo(i + 2, "?>");
        } else if (packet.compare(i, 2, "<!") == 0) {
            i = skipTo(i + 2, ">");
        } else if (packet.compare(i, 2, "</") == 0) {
            if (depth > 0)
                --depth;
            i = skipTo(i + 2, ">");
        } else {
            size_t end = i + 1;
            for (char quote = 0; end < packet.size(); ++end) {
                const char c = packet[end];
                if (quote)
                    quote = c == quote ? 0 : quote;
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                    break;
            }
            if (end >= packet.size())
                return;
            if (packet[end - 1] != '/' && ++depth > kMostElementDepth)
                throw Error(kErrorGeneral, "XMP packet cannot be parsed: elements nested more than " +
                                               std::to_string(kMostElementDepth) + " deep");
            i = end + 1;
        }
    }
}

Meta parse(const std::string& packet)
{
    refuseDeepNesting(packet);
    ensureToolkit();
    Meta meta(xmp_new_empty());
    if (!meta)
        throw Error(kErrorNoMemory, "XMP packet");
    if (!packet.empty() && !xmp_parse(meta.get(), packet.data(), packet.size()))
        throw Error(kErrorGeneral, "XMP packet cannot be parsed (" + std::to_string(xmp_get_error()) + ")");
    return meta;
}

std::string serialise(_Xmp* meta, int padding = kPacketPadding)
{
    Text out = newText();
    if (padding < 0 || !xmp_serialize_and_format(meta, out.get(), 0, static_cast<uint32_t>(padding), "\r\n", " ", 0))
        throw Error(kErrorGeneral, "XMP packet cannot be written (" + std::to_string(xmp_get_error()) + ")");
    return xmp_string_cstr(out.get());
}

// Property names may come with their prefix; the toolkit wants the local name.
std::string localName(const std::string& name)
{
    size_t colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(colon + 1);
}

} // namespace

std::string emptyPacket()
{
    QuietToolkit quiet;
    Meta meta = parse(std::string());
    return serialise(meta.get());
}

std::string normalise(const std::string& packet)
{
    QuietToolkit quiet;
    Meta meta = parse(packet);
    return serialise(meta.get());
}

bool property(const std::string& packet, const std::string& ns, const std::string& name, std::string& value)
{
    if (packet.empty() || ns.empty() || name.empty())
        return false;
    QuietToolkit quiet;
    Meta meta;
    try {
        meta = parse(packet);
    } catch (const Error&) {
        return false;
    }
    Text text = newText();
    uint32_t bits = 0;
    if (!xmp_get_property(meta.get(), ns.c_str(), localName(name).c_str(), text.get(), &bits))
        return false;
    if (bits & (XMP_PROP_VALUE_IS_STRUCT | XMP_PROP_VALUE_IS_ARRAY))
        return false;
    value = xmp_string_cstr(text.get());
    return true;
}

std::string setProperty(const std::string& packet, const std::string& ns, const std::string& prefix,
                        const std::string& name, const std::string& value, int padding)
{
    QuietToolkit quiet;
    Meta meta = parse(packet);
    Text registered = newText();

    if (!xmp_register_namespace(ns.c_str(), prefix.c_str(), registered.get()))
        throw Error(kErrorGeneral, "XMP namespace cannot be registered");
    if (!xmp_set_property(meta.get(), ns.c_str(), localName(name).c_str(), value.c_str(), 0))
        throw Error(kErrorGeneral, "XMP property cannot be set (" + std::to_string(xmp_get_error()) + ")");
    return serialise(meta.get(), padding);
}

} // namespace xmp
} // namespace pdfl
