// A per-thread memo in front of the C++ runtime's dynamic_cast, for the executables that run the
// engine (the command-line tools and the engine service).
//
// Building a DOM, the XML parser casts across its node classes several times per node, and
// the runtime answers each cast by walking the class hierarchy and comparing type names as
// strings: a sixth of a large Word document's run. The answer depends only on the object's
// virtual-table pointer (which names its complete type and where the source subobject lies in
// it), on the two types and on the compiler's hint, so it is remembered per thread under those
// four keys and replayed as an offset from the source.
//
// How calls reach it: the executable defines the runtime's entry point and exports it, so the
// dynamic loader binds every library's calls (the XML parser's among them) to this definition,
// which comes first in the global search order; the runtime's own is found once, as the next
// definition after the executable.
//
// Invariant: no library that holds C++ classes is ever unloaded in these processes (the modules
// they open are never closed), so virtual tables and type objects stay where they are for the
// life of the process and an entry never goes stale. A process that unloads such a library
// must not link this memo.
#include <dlfcn.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace __cxxabiv1 {
class __class_type_info;
}

using __cxxabiv1::__class_type_info;

namespace {

using CastFunction = void* (*)(const void*, const __class_type_info*, const __class_type_info*, std::ptrdiff_t);

struct Entry {
    const void* table = nullptr; // null: empty
    const __class_type_info* sourceType = nullptr;
    const __class_type_info* targetType = nullptr;
    std::ptrdiff_t hint = 0;
    std::ptrdiff_t offset = 0;
    bool found = false;
};

// Direct-mapped; a DOM's casts use a few dozen distinct keys. The tests build it with one entry,
// so that every cast meets an entry left by another key.
#ifndef SLDC_CAST_CACHE_ENTRIES
#define SLDC_CAST_CACHE_ENTRIES 512
#endif
constexpr std::size_t kEntries = SLDC_CAST_CACHE_ENTRIES;
static_assert((kEntries & (kEntries - 1)) == 0, "a power of two");
thread_local Entry t_entries[kEntries];

std::atomic<CastFunction> g_runtimeCast{nullptr};

// The runtime's dynamic_cast: the definition the loader finds after this executable's.
CastFunction runtimeCast()
{
    CastFunction cast = g_runtimeCast.load(std::memory_order_acquire);
    if (cast)
        return cast;
    cast = reinterpret_cast<CastFunction>(dlsym(RTLD_NEXT, "__dynamic_cast"));
    if (!cast) {
        // Without the C++ runtime no cast can be answered; nothing sensible can go on.
        std::fputs("dynamic_cast: the C++ runtime's entry point is not loaded\n", stderr);
        std::abort();
    }
    g_runtimeCast.store(cast, std::memory_order_release);
    return cast;
}

std::size_t slotOf(const void* table, const __class_type_info* targetType, std::ptrdiff_t hint)
{
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(table) ^ (reinterpret_cast<std::uintptr_t>(targetType) << 5) ^
                         static_cast<std::uintptr_t>(hint);
    key ^= key >> 17;
    key *= 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(key >> 55) & (kEntries - 1);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void* __dynamic_cast(const void* source,
                                                                       const __class_type_info* sourceType,
                                                                       const __class_type_info* targetType,
                                                                       std::ptrdiff_t hint)
{
    if (!source)
        return runtimeCast()(source, sourceType, targetType, hint);
    const void* table = *static_cast<const void* const*>(source);
    Entry& e = t_entries[slotOf(table, targetType, hint)];
    if (e.table == table && e.sourceType == sourceType && e.targetType == targetType && e.hint == hint)
        return e.found ? const_cast<char*>(static_cast<const char*>(source)) + e.offset : nullptr;
    void* result = runtimeCast()(source, sourceType, targetType, hint);
    e.table = table;
    e.sourceType = sourceType;
    e.targetType = targetType;
    e.hint = hint;
    e.found = result != nullptr;
    e.offset = result ? static_cast<const char*>(result) - static_cast<const char*>(source) : 0;
    return result;
}
