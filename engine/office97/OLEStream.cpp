#include "office97/OLEStream.h"

#include "base/Exception.h"
#include "office97/OLEStorage.h"

OLEStream::OLEStream() = default;
OLEStream::~OLEStream() = default;

bool OLEStream::open(OLEStorage& storage, const sdstring& name)
{
    IStorage* read = storage.pRStorage();
    m_readStream.reset();
    m_size = 0;
    IStream* stream = nullptr;
    if (read->OpenStream(name.c_str(), nullptr, 0x10, 0, &stream) != StorageStatusSuccess)
        return false;
    m_readStream.reset(stream);
    tagSTATSTG description;
    if (m_readStream->Stat(&description, 1) == StorageStatusSuccess)
        m_size = description.size;
    return true;
}

Stream::Stream(const sdstring& name) : m_name(name) {}
Stream::~Stream() = default;

bool Stream::open(OLEStorage& storage)
{
    if (!m_oleStream.open(storage, m_name))
        throw IOException(new StringErrorDetail(L"Error opening stream [" + m_name + L"]"));
    return true;
}
