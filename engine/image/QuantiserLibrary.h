// The picture quantiser's library, loaded on first use rather than with the engine.
#pragma once

// The quantiser runs on OpenMP threads, and the OpenMP runtime reads its wait policy once,
// when it is loaded. Loaded with the engine, its idle threads spin between the many short
// parallel regions of a run (a tenth of the CPU time, and on a busy machine the threads
// with work wait at each barrier for those that spin). Loading the library here, the
// runtime starts with the passive policy unless the user chose one or some other library
// had already loaded it. Results do not depend on the policy.
class QuantiserLibrary {
public:
    // Null when the library cannot be loaded.
    static const QuantiserLibrary* instance();

    // The library's function of that name, typed as the caller declares it (through
    // decltype of the library's own declaration); null when the library lacks it.
    template <class Function>
    Function* function(const char* name) const
    {
        return reinterpret_cast<Function*>(symbol(name));
    }

private:
    explicit QuantiserLibrary(void* handle) : m_handle(handle) { }
    void* symbol(const char* name) const;

    void* m_handle;
};
