/*
 * Wraps qpdf handles in objects that read, change and decode PDF values. Names and keys are passed
 * without the leading slash: it is added before a qpdf call and stripped from results. Lookups
 * answer null, false or zero for a missing entry or an unsuitable type, while the typed getters,
 * put(), append() and the stream data calls raise kErrorWrongType. Decoding first checks the
 * filter names and predictor row lengths, then lets qpdf push the data into a size-limited sink,
 * and finally decides from the sink's state and qpdf's answer whether the bytes count as decoded.
 */
#include "pdfl/PdfObject.h"

#include "pdfl/detail/LimitPipeline.h"
#include "pdfl/detail/PredictorRows.h"
#include "pdfl/detail/QpdfAccess.h"

#include <qpdf/Pl_Count.hh>
#include <qpdf/Pl_Discard.hh>

#include <algorithm>
#include <vector>

namespace pdfl {

namespace {

// Holds the full filter names and the short forms used by inline images, without the slash; the
// comparison is exact and case-sensitive.
const char* const kDecodableFilters[] = {"FlateDecode",
                                         "LZWDecode",
                                         "ASCII85Decode",
                                         "ASCIIHexDecode",
                                         "RunLengthDecode",
                                         "DCTDecode",
                                         "CCITTFaxDecode",
                                         "JPXDecode",
                                         "JBIG2Decode",
                                         "Fl",
                                         "LZW",
                                         "A85",
                                         "AHx",
                                         "RL",
                                         "DCT",
                                         "CCF"};

bool filterDecodable(const std::string& name)
{
    for (const char* f : kDecodableFilters)
        if (name == f)
            return true;
    return false;
}

} // namespace

// Each call makes a new Impl, so two wrappers of one PDF object have different Impl addresses;
// sameObject() therefore looks at the handles.
Object ObjectAccess::wrap(QPDFObjectHandle handle)
{
    auto impl = std::make_shared<Object::Impl>();
    impl->handle = handle;
    return Object(impl);
}

QPDFObjectHandle ObjectAccess::handle(const Object& object)
{
    return object.m_impl->handle;
}

// A default object holds a real PDF null rather than an empty pointer, so the methods can use
// m_impl->handle without testing it first.
Object::Object() : m_impl(std::make_shared<Impl>())
{
    m_impl->handle = QPDFObjectHandle::newNull();
}

Object::Object(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) { }

Object Object::newNull()
{
    return Object();
}
Object Object::newInteger(int64_t value)
{
    return ObjectAccess::wrap(QPDFObjectHandle::newInteger(value));
}
Object Object::newReal(double value)
{
    // Writes at most six decimal places and trims trailing zeros, so 0.5 is stored as 0.5 and
    // 0.00000012 loses its value.
    return guard([&] { return ObjectAccess::wrap(QPDFObjectHandle::newReal(value, 6, true)); });
}
Object Object::newBoolean(bool value)
{
    return ObjectAccess::wrap(QPDFObjectHandle::newBool(value));
}
Object Object::newName(const std::string& name)
{
    return ObjectAccess::wrap(QPDFObjectHandle::newName("/" + name));
}
Object Object::newString(const std::string& bytes)
{
    return ObjectAccess::wrap(QPDFObjectHandle::newString(bytes));
}
Object Object::newDictionary()
{
    return ObjectAccess::wrap(QPDFObjectHandle::newDictionary());
}
Object Object::newArray()
{
    return ObjectAccess::wrap(QPDFObjectHandle::newArray());
}

// An uninitialised handle is reported as null, and whatever matches none of the tests becomes
// kTypeOther, so this gives an answer for each handle.
ObjectType Object::type() const
{
    return guard([&] {
        QPDFObjectHandle h = m_impl->handle;
        if (!h.isInitialized() || h.isNull())
            return kTypeNull;
        if (h.isInteger())
            return kTypeInteger;
        if (h.isReal())
            return kTypeReal;
        if (h.isBool())
            return kTypeBoolean;
        if (h.isName())
            return kTypeName;
        if (h.isString())
            return kTypeString;
        if (h.isStream())
            return kTypeStream;
        if (h.isDictionary())
            return kTypeDictionary;
        if (h.isArray())
            return kTypeArray;
        return kTypeOther;
    });
}

bool Object::isName(const std::string& name) const
{
    // The type test has to come first, because nameValue() throws for anything but a name.
    return isName() && nameValue() == name;
}

// Only a true integer is accepted: a real such as 3.0 raises kErrorWrongType even though its value
// is whole.
int64_t Object::integerValue() const
{
    if (type() != kTypeInteger)
        throw Error(kErrorWrongType, "not an integer");
    return guard([&] { return static_cast<int64_t>(m_impl->handle.getIntValue()); });
}

double Object::numberValue() const
{
    if (!isNumber())
        throw Error(kErrorWrongType, "not a number");
    return guard([&] { return m_impl->handle.getNumericValue(); });
}

bool Object::booleanValue() const
{
    if (type() != kTypeBoolean)
        throw Error(kErrorWrongType, "not a boolean");
    return m_impl->handle.getBoolValue();
}

std::string Object::nameValue() const
{
    if (type() != kTypeName)
        throw Error(kErrorWrongType, "not a name");
    std::string n = m_impl->handle.getName();
    // qpdf returns the name with its slash, so /DeviceRGB comes back as DeviceRGB.
    return n.empty() ? n : n.substr(1);
}

std::string Object::stringValue() const
{
    if (type() != kTypeString)
        throw Error(kErrorWrongType, "not a string");
    return m_impl->handle.getStringValue();
}

// Both bounds are inclusive, and value is written only on success, so a caller may preset a
// default. With 0 to 255, 255 is stored and 256 returns false with value untouched.
bool Object::integerIn(int64_t low, int64_t high, int64_t& value) const
{
    if (type() != kTypeInteger)
        return false;
    long long v = m_impl->handle.getIntValue();
    if (v < low || v > high)
        return false;
    value = v;
    return true;
}

namespace {

// Lets the key methods treat a stream as its dictionary. Other types pass through unchanged, which
// is why callers still test isDictionary().
QPDFObjectHandle dictionaryOf(QPDFObjectHandle h)
{
    if (h.isStream())
        return h.getDict();
    return h;
}

} // namespace

// A key whose value is null counts as absent, as PDF defines it; a reference that resolves to null
// is treated the same way.
bool Object::has(const std::string& key) const
{
    return guard([&] {
        QPDFObjectHandle d = dictionaryOf(m_impl->handle);
        return d.isDictionary() && d.hasKey("/" + key) && !d.getKey("/" + key).isNull();
    });
}

// A missing key and a receiver that is no dictionary both give a null object, so lookups can be
// chained without a test at each step.
Object Object::get(const std::string& key) const
{
    return guard([&] {
        QPDFObjectHandle d = dictionaryOf(m_impl->handle);
        if (!d.isDictionary())
            return Object();
        return ObjectAccess::wrap(d.getKey("/" + key));
    });
}

// Unlike get(), this raises an error when there is no dictionary to write to, so a change is not
// silently lost.
void Object::put(const std::string& key, const Object& value)
{
    guard([&] {
        QPDFObjectHandle d = dictionaryOf(m_impl->handle);
        if (!d.isDictionary())
            throw Error(kErrorWrongType, "not a dictionary");
        d.replaceKey("/" + key, value.m_impl->handle);
    });
}

void Object::remove(const std::string& key)
{
    guard([&] {
        QPDFObjectHandle d = dictionaryOf(m_impl->handle);
        if (d.isDictionary())
            d.removeKey("/" + key);
    });
}

// Skips null values so that the list agrees with has(). The names come sorted, since qpdf returns
// the keys as a set.
std::vector<std::string> Object::keys() const
{
    return guard([&] {
        std::vector<std::string> out;
        QPDFObjectHandle d = dictionaryOf(m_impl->handle);
        if (d.isDictionary())
            for (const std::string& k : d.getKeys())
                if (!d.getKey(k).isNull())
                    out.push_back(k.substr(1));
        return out;
    });
}

size_t Object::size() const
{
    return guard([&] {
        QPDFObjectHandle h = m_impl->handle;
        return h.isArray() ? static_cast<size_t>(h.getArrayNItems()) : size_t(0);
    });
}

Object Object::at(size_t index) const
{
    return guard([&] {
        QPDFObjectHandle h = m_impl->handle;
        // The bound is tested before the cast to int, so an index past the end gives a null object
        // and never reaches qpdf.
        if (!h.isArray() || index >= static_cast<size_t>(h.getArrayNItems()))
            return Object();
        return ObjectAccess::wrap(h.getArrayItem(static_cast<int>(index)));
    });
}

void Object::append(const Object& value)
{
    guard([&] {
        if (!m_impl->handle.isArray())
            throw Error(kErrorWrongType, "not an array");
        m_impl->handle.appendItem(value.m_impl->handle);
    });
}

Object Object::streamDictionary() const
{
    return guard([&] {
        if (!m_impl->handle.isStream())
            throw Error(kErrorWrongType, "not a stream");
        return ObjectAccess::wrap(m_impl->handle.getDict());
    });
}

// Returns the data with its filters still applied but any encryption removed. The whole stream is
// held in memory; rawStreamLength() gives the size without that.
std::string Object::rawStreamData() const
{
    return guard([&] {
        if (!m_impl->handle.isStream())
            throw Error(kErrorWrongType, "not a stream");
        auto buffer = m_impl->handle.getRawStreamData();
        // The explicit length keeps zero bytes inside binary data, which would otherwise end the
        // string.
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    });
}

uint64_t Object::rawStreamLength() const
{
    return guard([&] {
        if (!m_impl->handle.isStream())
            throw Error(kErrorWrongType, "not a stream");
        // The bytes the file really holds: a /Length that claims more than the object spans is
        // not believed (the library then reads up to the stream's end keyword), so they are
        // counted as they are read, never held.
        Pl_Discard discard;
        Pl_Count count("pdfl count", &discard);
        // qpdf_dl_none leaves the filters unapplied, so the count is of encoded bytes, and
        // warnings about a damaged stream are suppressed.
        m_impl->handle.pipeStreamData(&count, nullptr, 0, qpdf_dl_none, true, false);
        const uint64_t held = static_cast<uint64_t>(count.getCount());
        // Encrypted bytes are counted decrypted; their stored form is at most an AES
        // initialisation vector and a padding block longer, which the /Length includes.
        constexpr uint64_t kCipherOverhead = 32;
        QPDF* owner = m_impl->handle.getOwningQPDF();
        QPDFObjectHandle length = m_impl->handle.getDict().getKey("/Length");
        if (owner && owner->isEncrypted() && length.isInteger() && length.getIntValue() >= 0) {
            const uint64_t stored = static_cast<uint64_t>(length.getIntValue());
            // The first test keeps the unsigned subtraction from wrapping. For 100 bytes held, AES
            // stores 16 for the vector and 112 padded, so a /Length of 128 differs by 28 and is
            // returned; a claim of 5000 is ignored and 100 returned.
            if (stored >= held && stored - held <= kCipherOverhead)
                return stored;
        }
        return held;
    });
}

// Judges by filter names alone; a filter that rejects its parameters shows up only in
// decodedStreamData(). No filter, or an empty array, counts as decodable, while one unknown name
// in a chain makes the whole chain undecodable.
bool Object::filtersDecodable() const
{
    return guard([&] {
        if (!m_impl->handle.isStream())
            return false;
        QPDFObjectHandle filter = m_impl->handle.getDict().getKey("/Filter");
        if (filter.isNull())
            return true;
        if (filter.isName())
            return filterDecodable(filter.getName().substr(1));
        if (!filter.isArray())
            return false;
        for (auto& f : filter.aitems())
            if (!f.isName() || !filterDecodable(f.getName().substr(1)))
                return false;
        return true;
    });
}

// Delivers the decoded bytes up to the limit. Reaching the limit is a success reported through
// truncated, which may be null; a failure before the limit raises kErrorUndecodable and drops the
// partial output.
std::string Object::decodedStreamData(uint64_t maxBytes, bool* truncated, bool room) const
{
    return guard(
        [&] {
            if (!m_impl->handle.isStream())
                throw Error(kErrorWrongType, "not a stream");
            if (!filtersDecodable())
                throw Error(kErrorUndecodable, "stream filter cannot be decoded");
            // Runs before any data flows, so an overlong predictor row is refused from the
            // dictionary alone.
            detail::refuseLongPredictorRows(m_impl->handle.getDict(), detail::kMaxPredictorRowBytes, kErrorUndecodable);
            // With a JPEG decoder in the chain the stop at the limit comes back as qpdf's
            // failure, which also clears `attempted`. A lone JPEG filter cannot refuse its
            // parameters, so its bytes up to the limit are decoded ones; in a longer chain a
            // refusal (raw bytes) cannot be told apart, and the data counts as undecodable.
            QPDFObjectHandle filter = m_impl->handle.getDict().getKey("/Filter");
            // A single name is put in a one-element list so that both forms of /Filter share the
            // test below. A missing filter becomes one null entry, which matches no name.
            std::vector<QPDFObjectHandle> filters =
                filter.isArray() ? filter.getArrayAsVector() : std::vector<QPDFObjectHandle>{filter};
            bool jpeg = std::any_of(filters.begin(), filters.end(),
                                    [](QPDFObjectHandle& f) { return f.isNameAndEquals("/DCTDecode"); });
            bool jpegAlone = jpeg && filters.size() == 1;
            LimitPipeline sink(maxBytes, jpeg);
            if (room)
                sink.expect(maxBytes);
            bool attempted = false;
            bool ok = false;
            try {
                ok = m_impl->handle.pipeStreamData(&sink, &attempted, 0, qpdf_dl_all, true, false);
            } catch (const LimitPipeline::LimitReached&) {
                // The sink throws this to stop qpdf once it has enough, so it is the planned end
                // and not a failure.
                ok = true;
            } catch (const Error&) {
                // Keeps the code such an error already carries, instead of letting the general
                // handler below replace it.
                throw;
            } catch (const std::exception& e) {
                // Once the limit was reached the wanted bytes are in the sink, so a later
                // exception is ignored; ok stays false and the checks below decide.
                if (!sink.truncated())
                    throw Error(kErrorUndecodable, e.what());
            }
            if (jpeg && sink.truncated() && !ok) {
                if (!jpegAlone)
                    throw Error(kErrorUndecodable, "stream data cannot be decoded");
                attempted = true;
            }
            // A filter that refuses its parameters makes qpdf pass the data on undecoded.
            if (!attempted)
                throw Error(kErrorUndecodable, "stream filter refuses its parameters");
            if (truncated)
                *truncated = sink.truncated();
            // Tested before ok, because a failure reported after the limit does not affect the
            // bytes already collected.
            if (sink.truncated())
                return sink.take();
            if (!ok)
                throw Error(kErrorUndecodable, "stream data cannot be decoded");
            return sink.take();
        },
        kErrorUndecodable);
}

// The bytes must already be encoded as the filter says, since they are stored as given. A null
// filter marks them as plain data.
void Object::replaceStreamData(const std::string& bytes, const Object& filter, const Object& decodeParms)
{
    guard([&] {
        if (!m_impl->handle.isStream())
            throw Error(kErrorWrongType, "not a stream");
        m_impl->handle.replaceStreamData(bytes, filter.m_impl->handle, decodeParms.m_impl->handle);
    });
}

bool Object::isIndirect() const
{
    return m_impl->handle.isIndirect();
}
// Returns 0 for a direct object, a number no ordinary indirect object uses. Generation 0 is common
// for indirect objects, so generation() alone cannot tell the two apart.
int Object::objectNumber() const
{
    return m_impl->handle.isIndirect() ? m_impl->handle.getObjectID() : 0;
}
int Object::generation() const
{
    return m_impl->handle.isIndirect() ? m_impl->handle.getGeneration() : 0;
}

// Indirect objects match by number and generation, which presumes that both belong to one
// document. Direct ones match by identity and not by value: two separately created integers 5 are
// different objects.
bool Object::sameObject(const Object& other) const
{
    if (isIndirect() && other.isIndirect())
        return objectNumber() == other.objectNumber() && generation() == other.generation();
    return m_impl->handle.isSameObjectAs(other.m_impl->handle);
}

// Sorts indirect objects before direct ones, then by number and generation: 3 0 comes before 3 1,
// and both before 7 0.
int Object::compare(const Object& other) const
{
    bool a = isIndirect(), b = other.isIndirect();
    if (a != b)
        return a ? -1 : 1;
    if (!a) {
        const void* x = m_impl.get();
        const void* y = other.m_impl.get();
        // Identity is tested first because two wrappers of one direct object differ in address.
        // Otherwise the address decides, so this order has no meaning beyond the running process.
        return sameObject(other) ? 0 : (x < y ? -1 : 1);
    }
    if (objectNumber() != other.objectNumber())
        return objectNumber() < other.objectNumber() ? -1 : 1;
    if (generation() != other.generation())
        return generation() < other.generation() ? -1 : 1;
    return 0;
}

// An indirect object yields its reference, such as 7 0 R, and not its contents.
std::string Object::unparse() const
{
    return guard([&] { return m_impl->handle.unparse(); });
}

} // namespace pdfl
