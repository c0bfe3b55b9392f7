// Compound files: opening, walking every storage and reading every stream, then reading the
// file as a PowerPoint 97-2003 presentation and writing it again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "base/Exception.h"
#include "office97/IStorage.h"
#include "office97/powerpoint/PowerPointPresentation.h"

namespace {

// The root is walked at depth 0, so storages nested up to eight levels below it are walked;
// anything deeper is left unopened, which bounds the recursion.
const int kMaxDepth = 8;
// With the 4096-byte buffer used below, this cap allows at most 256 reads in the loop for one
// stream.
const uint64_t kMaxStreamBytes = 1 << 20;

struct StorageDeleter {
    void operator()(IStorage* storage) const
    {
        storage->Release();
        delete storage;
    }
};
using StoragePtr = std::unique_ptr<IStorage, StorageDeleter>;

// A stream that cannot be opened or described is skipped without an error, so the walk goes on to
// its siblings.
void readStream(IStorage& storage, const wchar_t* name)
{
    IStream* raw = nullptr;
    if (storage.OpenStream(name, nullptr, 16, 0, &raw) != 0 || !raw)
        return;
    std::unique_ptr<IStream> stream(raw);
    tagSTATSTG stat;
    if (stream->Stat(&stat, 1) != 0)
        return;
    uint64_t size = stat.size < kMaxStreamBytes ? stat.size : kMaxStreamBytes;
    std::vector<unsigned char> bytes(4096);
    uint32_t got = 0;
    // Progress counts bytes requested, not bytes received, so short reads cannot lengthen the
    // loop. A size of 5000 gives two full-buffer requests.
    for (uint64_t done = 0; done < size; done += bytes.size())
        if (stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got) != 0 || got == 0)
            break;
    // A request past the end, and a seek back from the end.
    (void)stream->Read(bytes.data(), 1, &got);
    // As an unsigned value, -8 wraps to 2^64 - 8, and a stream under eight bytes is asked for a
    // position before its start.
    uint64_t position = 0;
    (void)stream->Seek(static_cast<uint64_t>(-8), StorageSeekEnd, &position);
    (void)stream->Read(bytes.data(), 8, &got);
    (void)stream->Tell();
    stream->Release();
}

// Depth-first: each substorage is finished and closed before the next sibling is fetched.
void walk(IStorage& storage, int depth)
{
    IEnumSTATSTG* rawEnum = nullptr;
    if (storage.EnumElements(0, nullptr, 0, &rawEnum) != 0 || !rawEnum)
        return;
    std::unique_ptr<IEnumSTATSTG> children(rawEnum);
    tagSTATSTG stat;
    while (children->Next(1, &stat, nullptr) == 0) {
        // Owning the name here frees it on every path through the loop body, including the skips.
        std::unique_ptr<wchar_t[]> name(stat.name);
        stat.name = nullptr;
        if (!name)
            continue;
        if (stat.type == StorageElementStorage) {
            IStorage* raw = nullptr;
            if (depth < kMaxDepth && storage.OpenStorage(name.get(), nullptr, 16, nullptr, 0, &raw) == 0 && raw) {
                StoragePtr sub(raw);
                walk(*sub, depth + 1);
            }
        } else {
            readStream(storage, name.get());
        }
    }
    children->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    sldcfuzz::startEngine();
    static sldcfuzz::ScratchFile file(".ppt");
    file.write(data, size);
    IStorage* raw = nullptr;
    if (StgOpenStorage(file.path(), nullptr, 32, nullptr, 0, &raw) != 0 || !raw)
        return 0;
    {
        // The enclosing block closes the root before the presentation opens the same path.
        StoragePtr root(raw);
        walk(*root, 0);
    }
    static const std::string output = sldcfuzz::scratchPath(".out.ppt");
    // Declared outside the try block, so it outlives the presentation even when an exception is
    // thrown.
    sldcfuzz::RemovedAfterRun removeOutput(output);
    try {
        PowerPointPresentation presentation(file.widePath(), sdstring(output.begin(), output.end()), false, false);
        if (presentation.validFile() && !presentation.encryptedFile())
            presentation.write();
    } catch (const Exception&) {
        // Damaged presentations end with an engine failure.
    }
    return 0;
}
