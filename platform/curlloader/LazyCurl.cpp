// The curl functions Debian's static Xerces-C calls, for the tools' bundled engine only.
//
// Debian builds Xerces-C with a curl net accessor: XMLPlatformUtils::Initialize calls
// curl_global_init, and only a URL the parser were told to open would reach curl further. The
// engine hands the parser its own input sources and never lets it fetch, yet linking libcurl
// costs every start of a tool the mapping and relocation of some thirty shared libraries (curl's
// TLS, Kerberos, LDAP, SSH and name closure). So these definitions stand in for curl's: the first
// call that needs curl opens the system's libcurl (the soname the archive was built against) and
// forwards to it from then on. curl_global_init is only recorded until then and made right before
// that first call, which curl's contract allows (it only asks to come before the others);
// curl_global_cleanup undoes a recorded one without loading anything. Should a fetch ever happen,
// curl sees the same calls in the same order as when linked directly. Should libcurl be missing,
// each call answers what curl answers for the null handle a failed curl_easy_init or
// curl_multi_init gives, so a fetch fails as if the network were down.

// The function-like macros of curl's type checks would rename the definitions below.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

#define SLDC_CURL_FUNCTIONS(X)                                                                                         \
    X(curl_global_init)                                                                                                \
    X(curl_global_cleanup)                                                                                             \
    X(curl_easy_init)                                                                                                  \
    X(curl_easy_setopt)                                                                                                \
    X(curl_easy_getinfo)                                                                                               \
    X(curl_easy_cleanup)                                                                                               \
    X(curl_multi_init)                                                                                                 \
    X(curl_multi_add_handle)                                                                                           \
    X(curl_multi_remove_handle)                                                                                        \
    X(curl_multi_perform)                                                                                              \
    X(curl_multi_fdset)                                                                                                \
    X(curl_multi_timeout)                                                                                              \
    X(curl_multi_info_read)                                                                                            \
    X(curl_multi_cleanup)                                                                                              \
    X(curl_slist_append)                                                                                               \
    X(curl_slist_free_all)

struct CurlFunctions {
#define SLDC_CURL_MEMBER(name) decltype(&::name) name = nullptr;
    SLDC_CURL_FUNCTIONS(SLDC_CURL_MEMBER)
#undef SLDC_CURL_MEMBER
};

struct LazyCurl {
    std::mutex gate;
    bool tried = false;
    const CurlFunctions* loaded = nullptr; // null until loaded, and when loading failed
    CurlFunctions functions;
    // The curl_global_init calls not made yet: curl counts them, the first one's flags count.
    long pendingInits = 0;
    long pendingFlags = 0;
};

// Never destroyed: the parser's start-up and shutdown may run in static constructors and destructors.
LazyCurl& lazyCurl()
{
    static LazyCurl* state = new LazyCurl;
    return *state;
}

// Loads curl once and makes the recorded curl_global_init calls; the caller holds the gate.
const CurlFunctions* loadLocked(LazyCurl& state)
{
    if (state.tried)
        return state.loaded;
    state.tried = true;
    void* library = dlopen(SLDC_CURL_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return nullptr;
    CurlFunctions& f = state.functions;
#define SLDC_CURL_RESOLVE(name)                                                                                        \
    f.name = reinterpret_cast<decltype(&::name)>(dlsym(library, #name));                                               \
    if (!f.name)                                                                                                       \
        return nullptr;
    SLDC_CURL_FUNCTIONS(SLDC_CURL_RESOLVE)
#undef SLDC_CURL_RESOLVE
    for (; state.pendingInits > 0; --state.pendingInits)
        f.curl_global_init(state.pendingFlags);
    state.loaded = &f;
    return state.loaded;
}

const CurlFunctions* curl()
{
    LazyCurl& state = lazyCurl();
    std::lock_guard<std::mutex> lock(state.gate);
    return loadLocked(state);
}

} // namespace

// curl declares an enum as the last named parameter of its two variadic calls; clang warns that
// an enum might be promoted, which these, of type int, are not.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode curl_global_init(long flags)
{
    LazyCurl& state = lazyCurl();
    std::lock_guard<std::mutex> lock(state.gate);
    if (state.loaded)
        return state.loaded->curl_global_init(flags);
    if (state.tried)
        return CURLE_FAILED_INIT;
    if (state.pendingInits++ == 0)
        state.pendingFlags = flags;
    return CURLE_OK;
}

void curl_global_cleanup(void)
{
    LazyCurl& state = lazyCurl();
    std::lock_guard<std::mutex> lock(state.gate);
    if (state.loaded)
        state.loaded->curl_global_cleanup();
    else if (state.pendingInits > 0)
        --state.pendingInits;
}

CURL* curl_easy_init(void)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_easy_init() : nullptr;
}

// The one argument after the option is read as the kind curl reads for that option's range.
CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    const CurlFunctions* f = curl();
    if (!f)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT)
        result = f->curl_easy_setopt(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT)
        result = f->curl_easy_setopt(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T)
        result = f->curl_easy_setopt(handle, option, va_arg(arguments, void (*)(void)));
    else if (option < CURLOPTTYPE_BLOB)
        result = f->curl_easy_setopt(handle, option, va_arg(arguments, curl_off_t));
    else
        result = f->curl_easy_setopt(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Every piece of information is written through the one pointer that follows.
CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    const CurlFunctions* f = curl();
    if (!f)
        return CURLE_BAD_FUNCTION_ARGUMENT;
    va_list arguments;
    va_start(arguments, info);
    CURLcode result = f->curl_easy_getinfo(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

void curl_easy_cleanup(CURL* handle)
{
    if (const CurlFunctions* f = curl())
        f->curl_easy_cleanup(handle);
}

CURLM* curl_multi_init(void)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_init() : nullptr;
}

CURLMcode curl_multi_add_handle(CURLM* multi, CURL* handle)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_add_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_remove_handle(CURLM* multi, CURL* handle)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_remove_handle(multi, handle) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_perform(CURLM* multi, int* runningHandles)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_perform(multi, runningHandles) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_fdset(CURLM* multi, fd_set* readSet, fd_set* writeSet, fd_set* errorSet, int* maxFd)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_fdset(multi, readSet, writeSet, errorSet, maxFd) : CURLM_BAD_HANDLE;
}

CURLMcode curl_multi_timeout(CURLM* multi, long* milliseconds)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_timeout(multi, milliseconds) : CURLM_BAD_HANDLE;
}

CURLMsg* curl_multi_info_read(CURLM* multi, int* messagesInQueue)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_info_read(multi, messagesInQueue) : nullptr;
}

CURLMcode curl_multi_cleanup(CURLM* multi)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

struct curl_slist* curl_slist_append(struct curl_slist* list, const char* text)
{
    const CurlFunctions* f = curl();
    return f ? f->curl_slist_append(list, text) : nullptr;
}

void curl_slist_free_all(struct curl_slist* list)
{
    if (const CurlFunctions* f = curl())
        f->curl_slist_free_all(list);
}

} // extern "C"
