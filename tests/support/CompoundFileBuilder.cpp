/*
 * Writes and reads OLE compound files through libgsf. Writing nests three kinds of output, stream
 * inside optional storage inside root, and each is closed before the one that holds it. Both
 * directions release every GObject they obtain, also on failure.
 */
#include "CompoundFileBuilder.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

namespace sldctest {

bool writeCompoundFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams)
{
    gsf_init();
    GError* error = nullptr;
    GsfOutput* sink = gsf_output_stdio_new(path.c_str(), &error);
    if (!sink) {
        if (error)
            g_error_free(error);
        return false;
    }
    GsfOutfile* root = gsf_outfile_msole_new(sink);
    // The outfile holds its own reference to the sink, so ours can go at once, even if root is
    // null.
    g_object_unref(sink);
    bool ok = root != nullptr;
    for (const auto& s : streams) {
        if (!ok)
            break;
        // "storage/stream" puts the stream into a storage of its own.
        size_t slash = s.first.find('/');
        // For "s/data" the slash is at 1, giving storage "s" and stream "data"; a name without a
        // slash goes directly under the root.
        GsfOutput* storage = nullptr;
        GsfOutfile* parent = root;
        if (slash != std::string::npos) {
            storage = gsf_outfile_new_child(root, s.first.substr(0, slash).c_str(), TRUE);
            parent = storage ? GSF_OUTFILE(storage) : nullptr;
        }
        std::string name = slash == std::string::npos ? s.first : s.first.substr(slash + 1);
        GsfOutput* child = parent ? gsf_outfile_new_child(parent, name.c_str(), FALSE) : nullptr;
        ok = child && gsf_output_write(child, s.second.size(), reinterpret_cast<const guint8*>(s.second.data())) &&
             gsf_output_close(child);
        if (child)
            g_object_unref(child);
        if (storage) {
            // The close stands before "&& ok" so that it also runs after a failed stream.
            ok = gsf_output_close(storage) && ok;
            g_object_unref(storage);
        }
    }
    if (root) {
        // Closing the root completes the compound file, so its result counts as much as the
        // writes.
        ok = gsf_output_close(GSF_OUTPUT(root)) && ok;
        g_object_unref(root);
    }
    return ok;
}

namespace {

GsfInfile* openCompound(const std::string& path)
{
    gsf_init();
    GError* error = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &error);
    if (!input) {
        if (error)
            g_error_free(error);
        return nullptr;
    }
    // Gives null when the file is not a compound file.
    GsfInfile* root = gsf_infile_msole_new(input, nullptr);
    g_object_unref(input);
    return root;
}

} // namespace

// An unopenable file, a missing stream, an empty stream and a failed read all give an empty
// string, so callers cannot tell them apart.
std::string readCompoundStream(const std::string& path, const std::string& name)
{
    GsfInfile* root = openCompound(path);
    if (!root)
        return std::string();
    std::string bytes;
    GsfInput* child = gsf_infile_child_by_name(root, name.c_str());
    if (child) {
        gsf_off_t size = gsf_input_size(child);
        bytes.resize(static_cast<size_t>(size));
        // The buffer is already sized and zero-filled, so a failed read must clear it or zeros
        // would pass for content.
        if (size > 0 && !gsf_input_read(child, static_cast<size_t>(size), reinterpret_cast<guint8*>(&bytes[0])))
            bytes.clear();
        g_object_unref(child);
    }
    g_object_unref(root);
    return bytes;
}

} // namespace sldctest
