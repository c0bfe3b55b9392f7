// What a stream and a property set need of the storage they live in: opening and creating
// streams by name, and taking a closed stream's bytes. The storage implements it, so neither
// depends on the storage itself.
#pragma once

#include <cstdint>
#include <string>

class IStream;
class StreamWriteBuffer;

class StreamContainer {
public:
    virtual ~StreamContainer() = default;
    // Write mode only.
    virtual uint32_t CreateStream(const wchar_t* name, uint32_t mode, uint32_t reserved1, uint32_t reserved2,
                                  IStream** stream) = 0;
    // Read mode only; a storage of that name opens too.
    virtual uint32_t OpenStream(const wchar_t* name, void* reserved1, uint32_t mode, uint32_t reserved2,
                                IStream** stream) = 0;

private:
    friend class IStream;
    // Puts a closed stream's bytes into the compound file as one child.
    virtual uint32_t emitStream(const std::string& name, StreamWriteBuffer& buffer) = 0;
    // The stream was closed or released: the container no longer answers for it.
    virtual void forgetStream(IStream* stream) = 0;
};
