/*
 * Builds compound files from Element trees and turns them back into trees through libgsf, and
 * wraps the storage interface under test in small helpers. Writing and reading both recurse
 * through the tree, closing or releasing each libgsf object before moving to the next sibling.
 * Elements own copies of their data, so a tree stays usable after its file is closed. The storage
 * helpers put raw interface pointers into owning pointers as soon as a call succeeds. libgsf has
 * to be initialised first, which a global test environment does before the tests run.
 */
#include "CompoundFileFixture.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace sldctest {

namespace {

// Registered during static initialisation and run by googletest before the first test; googletest
// takes ownership of the object, so nothing here deletes it.
class GsfEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gsf_init(); }
};

::testing::Environment* const gsfEnvironment = ::testing::AddGlobalTestEnvironment(new GsfEnvironment);

// Each child is filled, closed and released before the next one is created, and a storage is
// closed only after its own children. An empty stream is still created, just without a write.
void writeChildren(GsfOutfile* parent, const std::vector<Element>& children)
{
    for (const Element& child : children) {
        GsfOutput* out = gsf_outfile_new_child(parent, child.name.c_str(), child.storage);
        if (!out)
            throw std::runtime_error("libgsf refused child " + child.name);
        if (child.storage) {
            // libgsf reads 16 bytes from this pointer whatever the string's length, so a class id
            // that is not empty must have all 16.
            if (!child.classId.empty())
                gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(out),
                                               reinterpret_cast<const guint8*>(child.classId.data()));
            writeChildren(GSF_OUTFILE(out), child.children);
        } else if (!child.bytes.empty()) {
            gsf_output_write(out, child.bytes.size(), reinterpret_cast<const guint8*>(child.bytes.data()));
        }
        gsf_output_close(out);
        g_object_unref(out);
    }
}

// Gives an empty string when the input has no class id to offer or the id is all zeros, so a
// storage written without an id compares equal to the one read back.
std::string classIdOf(GsfInput* input)
{
    guint8 id[16] = {0};
    if (!GSF_IS_INFILE_MSOLE(input) || !gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(input), id))
        return std::string();
    if (std::all_of(id, id + 16, [](guint8 b) { return b == 0; }))
        return std::string();
    return std::string(reinterpret_cast<const char*>(id), 16);
}

Element readElement(GsfInput* input, const std::string& name)
{
    Element element;
    element.name = name;
    // The type check alone does not tell a storage from a stream, because libgsf can present a
    // stream as an infile too; that one answers with a negative count. An empty storage answers 0
    // and stays a storage.
    if (GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0) {
        element.storage = true;
        element.classId = classIdOf(input);
        GsfInfile* dir = GSF_INFILE(input);
        for (int i = 0; i < gsf_infile_num_children(dir); ++i) {
            GsfInput* child = gsf_infile_child_by_index(dir, i);
            element.children.push_back(readElement(child, gsf_infile_name_by_index(dir, i)));
            // The recursive call has copied everything it needs, so the reference can go at once.
            g_object_unref(child);
        }
        // The order in the file's directory need not be the order of writing; sorting by name
        // makes results comparable by index.
        std::sort(element.children.begin(), element.children.end(),
                  [](const Element& a, const Element& b) { return a.name < b.name; });
    } else {
        gsf_off_t size = gsf_input_size(input);
        element.bytes.resize(static_cast<size_t>(size));
        if (size > 0)
            gsf_input_read(input, static_cast<size_t>(size), reinterpret_cast<guint8*>(&element.bytes[0]));
    }
    return element;
}

void describeInto(std::ostringstream& out, const Element& unordered, const std::string& prefix)
{
    // Sorting a copy leaves the caller's tree alone and gives trees that differ only in child
    // order the same text.
    Element element = unordered;
    std::sort(element.children.begin(), element.children.end(),
              [](const Element& a, const Element& b) { return a.name < b.name; });
    // The unnamed root becomes "/" and its child S becomes "//S".
    std::string path = prefix + "/" + element.name;
    if (element.storage) {
        out << path << " storage";
        if (!element.classId.empty()) {
            out << " class";
            for (unsigned char c : element.classId)
                out << ' ' << static_cast<int>(c);
        }
        out << '\n';
        for (const Element& child : element.children)
            describeInto(out, child, path);
    } else {
        // An order-sensitive hash that wraps on overflow: for "ab" it is 97 * 31 + 98 = 3105.
        unsigned long sum = 0;
        for (unsigned char c : element.bytes)
            sum = sum * 31 + c;
        out << path << " stream " << element.bytes.size() << " bytes, hash " << sum << '\n';
    }
}

} // namespace

Element Element::stream(const std::string& name, const std::string& bytes)
{
    Element e;
    e.name = name;
    e.bytes = bytes;
    return e;
}

Element Element::folder(const std::string& name, std::vector<Element> children, const std::string& classId)
{
    Element e;
    e.name = name;
    e.storage = true;
    e.children = std::move(children);
    e.classId = classId;
    return e;
}

void writeCompoundFile(const std::string& path, const Element& root)
{
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink)
        throw std::runtime_error("cannot create " + path);
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    // The outfile holds its own reference to the sink, so this one is no longer needed.
    g_object_unref(sink);
    if (!root.classId.empty())
        gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(ole), reinterpret_cast<const guint8*>(root.classId.data()));
    writeChildren(ole, root.children);
    // Closing writes the tables and the directory, so the file is complete only after this
    // succeeds; the result is kept until the object is released.
    bool ok = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (!ok)
        throw std::runtime_error("cannot finish " + path);
}

Element readCompoundFile(const std::string& path)
{
    GError* error = nullptr;
    GsfInput* input = gsf_input_mmap_new(path.c_str(), &error);
    if (!input) {
        g_clear_error(&error);
        throw std::runtime_error("cannot map " + path);
    }
    GsfInfile* ole = gsf_infile_msole_new(input, &error);
    // The infile keeps the input alive by itself, on success until it is released below.
    g_object_unref(input);
    if (!ole) {
        g_clear_error(&error);
        throw std::runtime_error("not a compound file: " + path);
    }
    Element root = readElement(GSF_INPUT(ole), "");
    g_object_unref(ole);
    return root;
}

std::string describe(const Element& element)
{
    std::ostringstream out;
    describeInto(out, element, "");
    return out.str();
}

// The same count and seed always give the same bytes. Bits 16 to 23 of the state are used because
// the low bits of such a generator repeat quickly. Seed 0 starts from state 1, and its first byte
// is 0xC6.
std::string patternBytes(size_t count, unsigned seed)
{
    std::string bytes(count, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(state >> 16);
    }
    return bytes;
}

// Counts up from the first byte, so 3 gives 3 to 18, and values past 255 wrap to 0. The result is
// never all zeros, which would read back as no id.
std::string classIdBytes(unsigned char first)
{
    std::string id(16, '\0');
    for (int i = 0; i < 16; ++i)
        id[i] = static_cast<char>(first + i);
    return id;
}

// A failing status becomes a null pointer, so tests can check refusals without an exception.
StoragePtr openStorage(const std::string& path)
{
    IStorage* storage = nullptr;
    if (StgOpenStorage(path, nullptr, 32, nullptr, 0, &storage) != 0)
        return StoragePtr();
    return StoragePtr(storage);
}

StoragePtr createStorage(const std::string& path)
{
    IStorage* storage = nullptr;
    if (StgCreateDocfile(path, 4114, 0, &storage) != 0)
        return StoragePtr();
    return StoragePtr(storage);
}

bool writeStream(IStorage& storage, const std::wstring& name, const std::string& bytes)
{
    IStream* raw = nullptr;
    if (storage.CreateStream(name.c_str(), 4114, 0, 0, &raw) != 0)
        return false;
    // From here every return deletes the stream object, including the one after Release.
    StreamPtr stream(raw);
    uint32_t written = 0;
    if (stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written) != 0 || written != bytes.size())
        return false;
    if (stream->Close() != 0)
        return false;
    return stream->Release() == 0;
}

// Failures throw, so an empty result can only mean an empty stream. The size comes from Stat, and
// a read that delivers fewer bytes counts as a failure.
std::string readStream(IStorage& storage, const std::wstring& name)
{
    IStream* raw = nullptr;
    if (storage.OpenStream(name.c_str(), nullptr, 16, 0, &raw) != 0)
        throw std::runtime_error("no stream");
    StreamPtr stream(raw);
    tagSTATSTG stat;
    if (stream->Stat(&stat, 1) != 0)
        throw std::runtime_error("no size");
    std::string bytes(static_cast<size_t>(stat.size), '\0');
    uint32_t read = 0;
    if (!bytes.empty() &&
        (stream->Read(&bytes[0], static_cast<uint32_t>(bytes.size()), &read) != 0 || read != bytes.size()))
        throw std::runtime_error("short read");
    return bytes;
}

std::vector<std::pair<std::wstring, uint32_t>> enumerate(IStorage& storage)
{
    std::vector<std::pair<std::wstring, uint32_t>> found;
    IEnumSTATSTG* raw = nullptr;
    if (storage.EnumElements(0, nullptr, 0, &raw) != 0)
        throw std::runtime_error("no enumerator");
    EnumPtr enumerator(raw);
    tagSTATSTG stat;
    while (enumerator->Next(1, &stat, nullptr) == 0) {
        found.emplace_back(stat.name, stat.type);
        // The caller owns the name array; it is freed once the wstring has copied it.
        delete[] stat.name;
        stat.name = nullptr;
    }
    return found;
}

// The flags let fatal and recursive warnings through as well, which GLib would otherwise not pass
// to this handler. The object's address is registered, so it must not be copied or moved while it
// lives.
WarningCounter::WarningCounter()
{
    m_handler = g_log_set_handler(
        nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
        &WarningCounter::handler, this);
}

WarningCounter::~WarningCounter()
{
    // Without this a later warning would be delivered to a destroyed object.
    g_log_remove_handler(nullptr, m_handler);
}

void WarningCounter::handler(const gchar*, GLogLevelFlags, const gchar* message, gpointer self)
{
    WarningCounter* counter = static_cast<WarningCounter*>(self);
    ++counter->m_count;
    counter->m_last = message ? message : "";
}

} // namespace sldctest
