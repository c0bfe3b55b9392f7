#include "office97/IStorage.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-output.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "sldcengine/TextConversion.h"
#include "office97/GsfRef.h"
#include "office97/PropertySet.h"
#include "office97/StorageGuard.h"
#include "office97/StreamWriteBuffer.h"

namespace {

const size_t kCopyBlock = 0x10000;

void logOpenError(const std::string& path, GError* error)
{
    if (error && error->message)
        g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", path.c_str(), error->message);
    else
        g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' unknown error", path.c_str());
    if (error)
        g_error_free(error);
}

bool isStorageElement(GsfInput* input)
{
    return GSF_IS_INFILE(input) && gsf_infile_num_children(GSF_INFILE(input)) >= 0;
}

// The element's class id when it has one that is not all zeros.
bool readClassId(GsfInput* input, guint8 classId[16])
{
    if (!GSF_IS_INFILE_MSOLE(input) || !gsf_infile_msole_get_class_id(GSF_INFILE_MSOLE(input), classId))
        return false;
    for (int i = 0; i < 16; ++i)
        if (classId[i] != 0)
            return true;
    return false;
}

bool copyStreamBytes(GsfInput* input, GsfOutput* output)
{
    if (gsf_input_seek(input, 0, G_SEEK_SET))
        return false;
    gsf_off_t left = gsf_input_size(input);
    std::vector<guint8> block(static_cast<size_t>(std::min<gsf_off_t>(left, kCopyBlock)));
    while (left > 0) {
        size_t count = static_cast<size_t>(std::min<gsf_off_t>(left, kCopyBlock));
        if (!gsf_input_read(input, count, block.data()) || !gsf_output_write(output, count, block.data()))
            return false;
        left -= static_cast<gsf_off_t>(count);
    }
    return true;
}

// Writes the element (a stream, or a storage with its whole sub-tree and class ids) as a child
// of the container. Every child opened here is closed on every path, or the writer stays
// blocked on it.
bool copyElement(GsfInput* input, GsfOutfile* container, const char* name,
                 const std::vector<std::string>* skippedChildren = nullptr)
{
    bool storage = isStorageElement(input);
    GsfRef<GsfOutput> output(gsf_outfile_new_child(container, name, storage));
    if (!output)
        return false;
    bool ok = true;
    if (storage) {
        GsfInfile* directory = GSF_INFILE(input);
        guint8 classId[16];
        if (readClassId(input, classId))
            ok = gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(output.get()), classId);
        int children = gsf_infile_num_children(directory);
        for (int i = 0; ok && i < children; ++i) {
            const char* childName = gsf_infile_name_by_index(directory, i);
            if (childName && skippedChildren &&
                std::find(skippedChildren->begin(), skippedChildren->end(), childName) != skippedChildren->end())
                continue;
            GsfRef<GsfInput> child(gsf_infile_child_by_index(directory, i));
            ok = child && childName && copyElement(child.get(), GSF_OUTFILE(output.get()), childName);
        }
    } else {
        ok = copyStreamBytes(input, output.get());
    }
    if (!gsf_output_close(output.get()))
        ok = false;
    return ok;
}

} // namespace

IStorage::IStorage(const std::string& path, StorageMode mode) : m_path(path), m_mode(mode) { }

IStorage::IStorage(const std::string& path, GsfInput* input, StorageMode mode)
    : m_input(input), m_path(path), m_mode(mode)
{
}

IStorage::~IStorage()
{
    Release();
}

uint32_t IStorage::Init()
{
    switch (m_mode) {
    case StorageModeRead:
        return OpenForInput();
    case StorageModeWrite:
        return OpenForOutput();
    default:
        return StorageStatusFailure;
    }
}

uint32_t IStorage::OpenForInput()
{
    GError* error = nullptr;
    m_input = gsf_input_mmap_new(m_path.c_str(), &error);
    if (!m_input) {
        logOpenError(m_path, error);
        return 0xFFFFFFFFu;
    }
    error = nullptr;
    m_reader = gsf_infile_msole_new(m_input, &error);
    if (!m_reader) {
        logOpenError(m_path, error);
        gsfUnref(m_input);
        return StorageStatusFailure;
    }
    return StorageStatusSuccess;
}

uint32_t IStorage::OpenForOutput()
{
    int error = m_file.create(m_path);
    if (error != 0)
        return static_cast<uint32_t>(error);
    m_sink = gsf_output_stdio_new_FILE(m_path.c_str(), m_file.handle(), TRUE);
    if (!m_sink) {
        g_log(nullptr, G_LOG_LEVEL_WARNING, "'%s' error: %s", m_path.c_str(), "dwssage");
        m_file.close();
        return StorageStatusFailure;
    }
    m_writer = gsf_outfile_msole_new(m_sink);
    if (!m_writer) {
        // The sink is given up before the file is closed: it still flushes the file when it goes.
        gsfUnref(m_sink);
        m_file.close();
        return StorageStatusFailure;
    }
    return StorageStatusSuccess;
}

uint32_t IStorage::QueryInterface(const IID& interfaceId, void** object)
{
    if (!object)
        return StorageStatusFailure;
    *object = nullptr;
    if (interfaceId != IID_IPropertySetStorage)
        return StorageStatusFailure;
    return guarded([&]() {
        *object = new IPropertySetStorage(this, nullptr);
        return StorageStatusSuccess;
    });
}

uint32_t IStorage::CreateStream(const wchar_t* name, uint32_t, uint32_t, uint32_t, IStream** stream)
{
    if (!stream)
        return StorageStatusFailure;
    *stream = nullptr;
    if (!name || m_mode != StorageModeWrite || !m_writer)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        std::string utf8 = toUTF8(name);
        sd_scoped_ptr<StreamWriteBuffer> buffer(new StreamWriteBuffer());
        m_openStreams.reserve(m_openStreams.size() + 1);
        IStream* created = new IStream(buffer.release(), this, utf8);
        m_openStreams.push_back(created);
        *stream = created;
        return StorageStatusSuccess;
    });
}

uint32_t IStorage::OpenStream(const wchar_t* name, void*, uint32_t, uint32_t, IStream** stream)
{
    if (!stream)
        return StorageStatusFailure;
    *stream = nullptr;
    if (!name || m_mode != StorageModeRead || !m_reader)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        std::string utf8 = toUTF8(name);
        GsfRef<GsfInput> child(gsf_infile_child_by_name(m_reader, utf8.c_str()));
        if (!child)
            return StorageStatusFailure;
        *stream = new IStream(child.get(), utf8);
        child.release();
        return StorageStatusSuccess;
    });
}

uint32_t IStorage::OpenStorage(const wchar_t* name, IStorage*, uint32_t, wchar_t**, uint32_t, IStorage** storage)
{
    if (!storage)
        return StorageStatusFailure;
    *storage = nullptr;
    if (!name || !m_reader)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        GsfRef<GsfInput> child(gsf_infile_child_by_name(m_reader, toUTF8(name).c_str()));
        if (!child)
            return StorageStatusFailure;
        sd_scoped_ptr<IStorage> opened(new IStorage(m_path, child.get(), StorageModeRead));
        GsfInput* input = child.release();
        // The reader is the same object as the input; it holds a reference of its own so that
        // each is given up once.
        if (isStorageElement(input))
            opened->m_reader = GSF_INFILE(g_object_ref(input));
        *storage = opened.release();
        return StorageStatusSuccess;
    });
}

uint32_t IStorage::CopyTo(uint32_t, const IID*, wchar_t**, IStorage* destination)
{
    if (!destination || destination == this || !m_reader || !destination->m_writer)
        return StorageStatusFailure;
    // The destination takes references of its own: both storages give theirs up on release.
    g_object_ref(m_reader);
    if (m_input)
        g_object_ref(m_input);
    gsfUnref(destination->m_reader);
    gsfUnref(destination->m_input);
    destination->m_reader = m_reader;
    destination->m_input = m_input;
    if (!passClassIdTo(destination))
        return StorageStatusFailure;
    return guarded([&]() { return SaveStorage(destination); });
}

uint32_t IStorage::SaveStorage(IStorage* destination)
{
    int children = gsf_infile_num_children(m_reader);
    for (int i = 0; i < children; ++i) {
        const char* name = gsf_infile_name_by_index(m_reader, i);
        GsfRef<GsfInput> child(gsf_infile_child_by_index(m_reader, i));
        if (!name || !child || !copyElement(child.get(), destination->m_writer, name))
            return StorageStatusFailure;
    }
    return destination->writeFailed() ? StorageStatusFailure : StorageStatusSuccess;
}

uint32_t IStorage::CopyElementWithout(const wchar_t* name, IStorage* destination,
                                      const std::vector<sdstring>& skippedChildren)
{
    if (!name || !destination || destination == this || !m_reader || !destination->m_writer)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        std::string utf8 = toUTF8(name);
        GsfRef<GsfInput> child(gsf_infile_child_by_name(m_reader, utf8.c_str()));
        if (!child)
            return StorageStatusSuccess;
        std::vector<std::string> skipped;
        for (const sdstring& s : skippedChildren)
            skipped.push_back(toUTF8(s));
        if (!passClassIdTo(destination) || !copyElement(child.get(), destination->m_writer, utf8.c_str(), &skipped) ||
            destination->writeFailed())
            return StorageStatusFailure;
        return StorageStatusSuccess;
    });
}

uint32_t IStorage::MoveElementTo(const wchar_t* name, IStorage* destination, const wchar_t*, uint32_t flags)
{
    if (flags != StorageMoveCopy || !name || !destination || destination == this || !m_reader || !destination->m_writer)
        return StorageStatusFailure;
    return guarded([&]() -> uint32_t {
        std::string utf8 = toUTF8(name);
        GsfRef<GsfInput> child(gsf_infile_child_by_name(m_reader, utf8.c_str()));
        if (!child)
            return StorageStatusSuccess;
        if (!passClassIdTo(destination) || !copyElement(child.get(), destination->m_writer, utf8.c_str()) ||
            destination->writeFailed())
            return StorageStatusFailure;
        return StorageStatusSuccess;
    });
}

bool IStorage::passClassIdTo(IStorage* destination)
{
    guint8 classId[16];
    if (destination->m_classIdSet || !m_reader || !readClassId(GSF_INPUT(m_reader), classId))
        return true;
    if (!gsf_outfile_msole_set_class_id(GSF_OUTFILE_MSOLE(destination->m_writer), classId))
        return false;
    destination->m_classIdSet = true;
    return true;
}

uint32_t IStorage::Commit(uint32_t)
{
    return StorageStatusSuccess;
}

uint32_t IStorage::EnumElements(uint32_t, void*, uint32_t, IEnumSTATSTG** enumerator)
{
    if (!enumerator)
        return StorageStatusFailure;
    *enumerator = nullptr;
    return guarded([&]() {
        *enumerator = new IEnumSTATSTG(m_reader);
        return StorageStatusSuccess;
    });
}

bool IStorage::writeFailed() const
{
    return m_file.failed() || (m_sink && gsf_output_error(m_sink) != nullptr);
}

uint32_t IStorage::emitStream(const std::string& name, StreamWriteBuffer& buffer)
{
    if (!m_writer)
        return StorageStatusFailure;
    GsfRef<GsfOutput> child(gsf_outfile_new_child(m_writer, name.c_str(), FALSE));
    if (!child)
        return StorageStatusFailure;
    bool ok = buffer.rewind();
    uint64_t left = buffer.size();
    std::vector<guint8> block(static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock)));
    while (ok && left > 0) {
        size_t count = static_cast<size_t>(std::min<uint64_t>(left, kCopyBlock));
        ok = buffer.read(block.data(), count) == count && gsf_output_write(child.get(), count, block.data());
        left -= count;
    }
    // Closed whatever happened before: an open child keeps the writer from taking the next one.
    if (!gsf_output_close(child.get()))
        ok = false;
    if (writeFailed())
        ok = false;
    return ok ? StorageStatusSuccess : StorageStatusFailure;
}

void IStorage::forgetStream(IStream* stream)
{
    m_openStreams.erase(std::remove(m_openStreams.begin(), m_openStreams.end(), stream), m_openStreams.end());
}

uint32_t IStorage::Release()
{
    uint32_t status = StorageStatusSuccess;
    for (IStream* stream : m_openStreams)
        stream->detach();
    m_openStreams.clear();
    gsfUnref(m_input);
    gsfUnref(m_reader);
    if (m_writer) {
        // Writes the directory and allocation tables. libgsf does not check those writes, so
        // the file's own record of failed writes decides too.
        if (!gsf_output_close(GSF_OUTPUT(m_writer)) || writeFailed())
            status = StorageStatusFailure;
        gsfUnref(m_writer);
    }
    gsfUnref(m_sink);
    if (m_file.handle() && !m_file.close())
        status = StorageStatusFailure;
    return status;
}

uint32_t IStorage::CreateStorage(const wchar_t*, uint32_t, uint32_t, uint32_t, IStorage** storage)
{
    if (storage)
        *storage = nullptr;
    return StorageStatusFailure;
}
uint32_t IStorage::Revert()
{
    return StorageStatusFailure;
}
uint32_t IStorage::DestroyElement(const wchar_t*)
{
    return StorageStatusFailure;
}
uint32_t IStorage::RenameElement(const wchar_t*, const wchar_t*)
{
    return StorageStatusFailure;
}
uint32_t IStorage::SetElementTimes(const wchar_t*, const uint64_t*, const uint64_t*, const uint64_t*)
{
    return StorageStatusFailure;
}
uint32_t IStorage::SetClass(const CLSID&)
{
    return StorageStatusFailure;
}
uint32_t IStorage::SetStateBits(uint32_t, uint32_t)
{
    return StorageStatusFailure;
}
uint32_t IStorage::Stat(tagSTATSTG*, uint32_t)
{
    return StorageStatusFailure;
}

uint32_t StgOpenStorage(const std::string& path, IStorage*, uint32_t, wchar_t**, uint32_t, IStorage** storage)
{
    if (!storage)
        return StorageStatusFailure;
    *storage = nullptr;
    return guarded([&]() -> uint32_t {
        sd_scoped_ptr<IStorage> opened(new IStorage(path, StorageModeRead));
        if (opened->Init() != StorageStatusSuccess)
            return StorageStatusFailure;
        *storage = opened.release();
        return StorageStatusSuccess;
    });
}

uint32_t StgOpenStorage(const wchar_t* path, IStorage* priority, uint32_t mode, wchar_t** exclude, uint32_t reserved,
                        IStorage** storage)
{
    if (storage)
        *storage = nullptr;
    if (!path)
        return StorageStatusFailure;
    return guarded([&]() { return StgOpenStorage(toUTF8(path), priority, mode, exclude, reserved, storage); });
}

uint32_t StgCreateDocfile(const std::string& path, uint32_t, uint32_t, IStorage** storage)
{
    if (!storage)
        return StorageStatusFailure;
    *storage = nullptr;
    // The old file is unlinked, never truncated: a reader may still have it mapped. When it
    // cannot be unlinked nothing is created over it.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        return static_cast<uint32_t>(errno);
    return guarded([&]() -> uint32_t {
        sd_scoped_ptr<IStorage> created(new IStorage(path, StorageModeWrite));
        uint32_t status = created->Init();
        if (status != StorageStatusSuccess)
            return status;
        *storage = created.release();
        return StorageStatusSuccess;
    });
}

uint32_t StgCreateDocfile(const wchar_t* path, uint32_t mode, uint32_t reserved, IStorage** storage)
{
    if (storage)
        *storage = nullptr;
    if (!path)
        return StorageStatusFailure;
    return guarded([&]() { return StgCreateDocfile(toUTF8(path), mode, reserved, storage); });
}
