// The HarfBuzz functions the PDF layer's font programs call, for the tools' bundled engine only.
//
// Only the font-subset pass of a PDF run ever calls HarfBuzz, yet linking it costs every start of
// a tool the mapping and relocation of HarfBuzz and the libraries it alone needs (its subsetter,
// FreeType, Graphite, Brotli). So these definitions stand in for HarfBuzz's: the first call opens
// the system's libharfbuzz-subset (the soname found when the build was configured), which brings
// libharfbuzz with it, and every call forwards to it from then on. Should the library be missing,
// each call answers what HarfBuzz answers for a failure: no object, an empty blob, no glyph, a
// count of 0. Creating the first blob then fails, so no font program is read and the subset pass
// leaves every font as it was.
#include "fontloader/LazyHarfBuzz.h"

#include <hb-subset.h>
#include <hb.h>

#include <dlfcn.h>

#include <atomic>

namespace {

// This one list is expanded twice: once to declare the pointers in HarfBuzzFunctions and once to
// look them up in load(). A wrapper further down can forward only to a name listed here, or it
// does not compile. Each entry is also a requirement at run time, because load() rejects a library
// that lacks even one of these functions.
#define SLDC_HARFBUZZ_FUNCTIONS(X)                                                                                     \
    X(hb_blob_create_or_fail)                                                                                          \
    X(hb_blob_destroy)                                                                                                 \
    X(hb_blob_get_data)                                                                                                \
    X(hb_blob_get_length)                                                                                              \
    X(hb_face_count)                                                                                                   \
    X(hb_face_create)                                                                                                  \
    X(hb_face_destroy)                                                                                                 \
    X(hb_face_get_glyph_count)                                                                                         \
    X(hb_face_reference_blob)                                                                                          \
    X(hb_face_reference_table)                                                                                         \
    X(hb_font_create)                                                                                                  \
    X(hb_font_destroy)                                                                                                 \
    X(hb_font_get_glyph_from_name)                                                                                     \
    X(hb_font_get_glyph_name)                                                                                          \
    X(hb_font_get_nominal_glyph)                                                                                       \
    X(hb_set_add)                                                                                                      \
    X(hb_set_clear)                                                                                                    \
    X(hb_set_invert)                                                                                                   \
    X(hb_subset_input_create_or_fail)                                                                                  \
    X(hb_subset_input_destroy)                                                                                         \
    X(hb_subset_input_glyph_set)                                                                                       \
    X(hb_subset_input_set)                                                                                             \
    X(hb_subset_input_set_flags)                                                                                       \
    X(hb_subset_or_fail)

// Holds the addresses of the library's real functions. The wrappers receive a table only after
// load() has filled in each pointer, so they test the table for null and never the single members.
struct HarfBuzzFunctions {
// For hb_set_add this yields a member called hb_set_add whose type is a pointer to the function
// declared in the headers. The leading :: selects that global declaration rather than the member
// of the same name. Taking the types from the headers lets the compiler check the arguments of
// each forwarded call.
#define SLDC_HARFBUZZ_MEMBER(name) decltype(&::name) name = nullptr;
    SLDC_HARFBUZZ_FUNCTIONS(SLDC_HARFBUZZ_MEMBER)
#undef SLDC_HARFBUZZ_MEMBER
};

// Read once, by load(). It is a plain pointer with no synchronisation, so a replacement has to be
// in place before other threads can make the first HarfBuzz call.
const char* g_soname = SLDC_HARFBUZZ_SONAME;
// Set only at the end of a successful load(). It is atomic because loaded() may read it on one
// thread while another is still inside load().
std::atomic<bool> g_loaded{false};

// Null when the library or one of its functions is missing.
const HarfBuzzFunctions* load()
{
    // RTLD_NOW binds the library's undefined functions here, so an incomplete installation shows
    // up as a failed open instead of stopping the process at some later call. RTLD_LOCAL keeps its
    // symbols from being offered to libraries loaded afterwards.
    void* library = dlopen(g_soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    // Static storage keeps the table valid after load() returns, since harfBuzz() hands its
    // address to the wrappers for the rest of the process.
    static HarfBuzzFunctions functions;
    HarfBuzzFunctions& f = functions;
// A lookup through this handle searches the opened library and its dependencies, so it finds
// HarfBuzz's own function and not the wrapper of the same name below. If a name is missing, the
// members filled before it point into a library that may be unmapped by dlclose. Returning null
// then keeps that half-filled table from being used.
#define SLDC_HARFBUZZ_RESOLVE(name)                                                                                    \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                               \
    if (!f.name) {                                                                                                     \
        dlclose(library);                                                                                              \
        return nullptr;                                                                                                \
    }
    SLDC_HARFBUZZ_FUNCTIONS(SLDC_HARFBUZZ_RESOLVE)
#undef SLDC_HARFBUZZ_RESOLVE
    g_loaded = true;
    // The handle is left open on success, because the pointers in the table lead into the
    // library's mapped code and closing it could unmap that code under them.
    return &f;
}

// Opened once whichever thread asks first; the others wait for that first call to end.
const HarfBuzzFunctions* harfBuzz()
{
    // A null result is remembered just like a table, so a failed open is not tried again and the
    // answers stay consistent for the whole process. No wrapper can see the library as missing in
    // one call and present in the next.
    static const HarfBuzzFunctions* const functions = load();
    return functions;
}

} // namespace

namespace sldc {
namespace lazyharfbuzz {

// Stores the pointer and not a copy of the text, so the string must stay alive until the first
// HarfBuzz call has read it. After that call a new name has no effect, because harfBuzz() keeps
// its first result.
void useLibraryForTesting(const char* soname)
{
    g_soname = soname;
}

// Reads the flag without going through harfBuzz(), so asking does not itself open the library. The
// answer stays false after a failed attempt, which makes "not tried yet" and "failed" look the
// same here.
bool loaded()
{
    return g_loaded;
}

} // namespace lazyharfbuzz
} // namespace sldc

extern "C" {

// Responsibility for userData passes in with the call whatever the outcome. A caller that gets
// null must not release the data again, since destroy has already run if one was given.
hb_blob_t* hb_blob_create_or_fail(const char* data, unsigned int length, hb_memory_mode_t mode, void* userData,
                                  hb_destroy_func_t destroy)
{
    const HarfBuzzFunctions* f = harfBuzz();
    if (!f) {
        // HarfBuzz frees the caller's data on failure as well.
        if (destroy)
            destroy(userData);
        return nullptr;
    }
    return f->hb_blob_create_or_fail(data, length, mode, userData, destroy);
}

// Without the library no wrapper has handed out a blob, so there is nothing to release. Like the
// other wrappers, this one triggers the load if it happens to be the first call.
void hb_blob_destroy(hb_blob_t* blob)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_blob_destroy(blob);
}

const char* hb_blob_get_data(hb_blob_t* blob, unsigned int* length)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        return f->hb_blob_get_data(blob, length);
    // The length is optional, hence the test. Setting it to 0 matches the null pointer returned
    // below, so a caller that loops over the reported length reads nothing.
    if (length)
        *length = 0;
    return nullptr;
}

unsigned int hb_blob_get_length(hb_blob_t* blob)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_blob_get_length(blob) : 0;
}

// A count of 0 gives a caller that walks the face indices no index to try.
unsigned int hb_face_count(hb_blob_t* blob)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_face_count(blob) : 0;
}

// The null returned without the library can be passed on to the other wrappers. They take the same
// branch for a missing library and never look at the object they were given.
hb_face_t* hb_face_create(hb_blob_t* blob, unsigned int index)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_face_create(blob, index) : nullptr;
}

void hb_face_destroy(hb_face_t* face)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_face_destroy(face);
}

unsigned int hb_face_get_glyph_count(const hb_face_t* face)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_face_get_glyph_count(face) : 0;
}

// The blob comes with its own reference, which the caller gives back through hb_blob_destroy.
hb_blob_t* hb_face_reference_blob(hb_face_t* face)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_face_reference_blob(face) : nullptr;
}

// The caller owns a reference to the result, as with hb_face_reference_blob. If the library is
// missing the result is null, and hb_blob_get_length then reports 0 for it, so the table reads as
// empty.
hb_blob_t* hb_face_reference_table(const hb_face_t* face, hb_tag_t tag)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_face_reference_table(face, tag) : nullptr;
}

hb_font_t* hb_font_create(hb_face_t* face)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_font_create(face) : nullptr;
}

void hb_font_destroy(hb_font_t* font)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_font_destroy(font);
}

// The fallback writes through glyph without a test, so the pointer must not be null. Storing 0,
// the index of the missing glyph, leaves a defined value for a caller that ignores the result.
hb_bool_t hb_font_get_glyph_from_name(hb_font_t* font, const char* name, int length, hb_codepoint_t* glyph)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        return f->hb_font_get_glyph_from_name(font, name, length, glyph);
    *glyph = 0;
    return false;
}

hb_bool_t hb_font_get_glyph_name(hb_font_t* font, hb_codepoint_t glyph, char* name, unsigned int size)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        return f->hb_font_get_glyph_name(font, glyph, name, size);
    // With a size of 0 the buffer has no room even for the terminator, so nothing is written.
    // Otherwise the caller gets an empty, terminated string along with the false result.
    if (size)
        *name = '\0';
    return false;
}

// Follows the same rule as hb_font_get_glyph_from_name: glyph must not be null, and it is set to 0
// when there is no library to ask.
hb_bool_t hb_font_get_nominal_glyph(hb_font_t* font, hb_codepoint_t unicode, hb_codepoint_t* glyph)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        return f->hb_font_get_nominal_glyph(font, unicode, glyph);
    *glyph = 0;
    return false;
}

void hb_set_add(hb_set_t* set, hb_codepoint_t codepoint)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_set_add(set, codepoint);
}

void hb_set_clear(hb_set_t* set)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_set_clear(set);
}

void hb_set_invert(hb_set_t* set)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_set_invert(set);
}

hb_subset_input_t* hb_subset_input_create_or_fail(void)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_subset_input_create_or_fail() : nullptr;
}

void hb_subset_input_destroy(hb_subset_input_t* input)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_subset_input_destroy(input);
}

// The set belongs to the input and lives as long as it does, so the caller fills it with
// hb_set_add and does not destroy it.
hb_set_t* hb_subset_input_glyph_set(hb_subset_input_t* input)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_subset_input_glyph_set(input) : nullptr;
}

hb_set_t* hb_subset_input_set(hb_subset_input_t* input, hb_subset_sets_t which)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_subset_input_set(input, which) : nullptr;
}

void hb_subset_input_set_flags(hb_subset_input_t* input, unsigned int flags)
{
    if (const HarfBuzzFunctions* f = harfBuzz())
        f->hb_subset_input_set_flags(input, flags);
}

// A face returned here is a new object that the caller releases with hb_face_destroy. Null can
// mean either that subsetting failed or that the library is absent, and the caller cannot tell
// which.
hb_face_t* hb_subset_or_fail(hb_face_t* source, const hb_subset_input_t* input)
{
    const HarfBuzzFunctions* f = harfBuzz();
    return f ? f->hb_subset_or_fail(source, input) : nullptr;
}

} // extern "C"
