#include "office97/IEnumSTATSTG.h"

#include <gsf/gsf-infile.h>

#include "sldcengine/TextConversion.h"
#include "office97/GsfRef.h"

IEnumSTATSTG::IEnumSTATSTG(GsfInfile* reader) : m_reader(reader), m_count(0), m_index(0xFFFFFFFFu)
{
    if (m_reader) {
        g_object_ref(m_reader);
        m_count = gsf_infile_num_children(m_reader);
    }
}

IEnumSTATSTG::~IEnumSTATSTG()
{
    Release();
}

uint32_t IEnumSTATSTG::Next(uint32_t count, tagSTATSTG* description, uint32_t*)
{
    uint32_t children = m_count > 0 ? static_cast<uint32_t>(m_count) : 0;
    // Once past the end the index stays there, so the end is reported for good.
    if (m_index != 0xFFFFFFFFu && m_index >= children)
        return 1;
    uint32_t next = m_index + count;
    if (m_index != 0xFFFFFFFFu && next < m_index)
        next = children;
    m_index = next;
    if (m_index >= children || !m_reader || !description)
        return 1;
    try {
        int index = static_cast<int>(m_index);
        const char* name = gsf_infile_name_by_index(m_reader, index);
        sdstring wide = name ? toUTF32(name) : sdstring();
        GsfRef<GsfInput> child(gsf_infile_child_by_index(m_reader, index));
        bool storage = child && GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0;
        wchar_t* copy = new wchar_t[wide.size() + 1];
        wide.copy(copy, wide.size());
        copy[wide.size()] = L'\0';
        description->name = copy;
        description->type = storage ? StorageElementStorage : StorageElementStream;
        return 0;
    } catch (...) {
        return 1;
    }
}

uint32_t IEnumSTATSTG::Release()
{
    gsfUnref(m_reader);
    m_count = 0;
    return 0;
}

uint32_t IEnumSTATSTG::Skip(uint32_t)
{
    return 1;
}
uint32_t IEnumSTATSTG::Reset()
{
    return 1;
}
uint32_t IEnumSTATSTG::Clone(IEnumSTATSTG** enumerator)
{
    if (enumerator)
        *enumerator = nullptr;
    return 1;
}
