// A per-thread memo in front of the C++ runtime's dynamic_cast, for the tools' executables.
//
// Building a DOM, the XML parser casts across its node classes several times per node, and
// the runtime answers each cast by walking the class hierarchy and comparing type names as
// strings: a sixth of a large Word document's run. The answer depends only on the object's
// virtual-table pointer (which names its complete type and where the source subobject lies in
// it), on the two types and on the compiler's hint, so it is remembered per thread under those
// four keys and replayed as an offset from the source. Virtual tables stay where they are for
// the life of the process (no library holding C++ classes is ever unloaded), so an entry never
// goes stale. The executables are linked with --wrap=__dynamic_cast to reach this function.
#include <cstddef>
#include <cstdint>

namespace __cxxabiv1 {
class __class_type_info;
}

using __cxxabiv1::__class_type_info;

extern "C" void* __real___dynamic_cast(const void* source, const __class_type_info* sourceType,
                                       const __class_type_info* targetType, std::ptrdiff_t hint);

namespace {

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

std::size_t slotOf(const void* table, const __class_type_info* targetType, std::ptrdiff_t hint)
{
    std::uintptr_t key = reinterpret_cast<std::uintptr_t>(table) ^ (reinterpret_cast<std::uintptr_t>(targetType) << 5) ^
                         static_cast<std::uintptr_t>(hint);
    key ^= key >> 17;
    key *= 0x9e3779b97f4a7c15ull;
    return static_cast<std::size_t>(key >> 55) & (kEntries - 1);
}

} // namespace

extern "C" void* __wrap___dynamic_cast(const void* source, const __class_type_info* sourceType,
                                       const __class_type_info* targetType, std::ptrdiff_t hint)
{
    if (!source)
        return __real___dynamic_cast(source, sourceType, targetType, hint);
    const void* table = *static_cast<const void* const*>(source);
    Entry& e = t_entries[slotOf(table, targetType, hint)];
    if (e.table == table && e.sourceType == sourceType && e.targetType == targetType && e.hint == hint)
        return e.found ? const_cast<char*>(static_cast<const char*>(source)) + e.offset : nullptr;
    void* result = __real___dynamic_cast(source, sourceType, targetType, hint);
    e.table = table;
    e.sourceType = sourceType;
    e.targetType = targetType;
    e.hint = hint;
    e.found = result != nullptr;
    e.offset = result ? static_cast<const char*>(result) - static_cast<const char*>(source) : 0;
    return result;
}
