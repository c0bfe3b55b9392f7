#include "CompoundFileBuilder.h"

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
    g_object_unref(sink);
    bool ok = root != nullptr;
    for (const auto& s : streams) {
        if (!ok)
            break;
        GsfOutput* child = gsf_outfile_new_child(root, s.first.c_str(), FALSE);
        ok = child && gsf_output_write(child, s.second.size(), reinterpret_cast<const guint8*>(s.second.data())) &&
             gsf_output_close(child);
        if (child)
            g_object_unref(child);
    }
    if (root) {
        ok = gsf_output_close(GSF_OUTPUT(root)) && ok;
        g_object_unref(root);
    }
    return ok;
}

} // namespace sldctest
