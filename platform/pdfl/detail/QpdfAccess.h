// Inside the layer only: the qpdf objects behind the layer's handles, and the one place
// that turns qpdf's and the standard library's exceptions into pdfl::Error.
#pragma once

#ifndef POINTERHOLDER_TRANSITION
#define POINTERHOLDER_TRANSITION 4
#endif

#include <new>
#include <stdexcept>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include "pdfl/PdfDocument.h"
#include "pdfl/PdfError.h"
#include "pdfl/PdfObject.h"

namespace pdfl {

struct Object::Impl {
    QPDFObjectHandle handle;
};

struct ObjectAccess {
    static Object wrap(QPDFObjectHandle handle);
    static QPDFObjectHandle handle(const Object& object);
};

struct DocumentAccess {
    static QPDF& qpdf(Document& document);
    static const QPDF& qpdf(const Document& document);
    // Takes the library's warnings so far, keeping only whether one reported a loss, so that
    // warnings of content parsed from memory do not pile up.
    static void absorbWarnings(Document& document);
};

// Runs f, mapping every exception but pdfl::Error to one.
template <class F>
auto guard(F&& f, uint32_t fallback = kErrorGeneral) -> decltype(f())
{
    try {
        return f();
    } catch (const Error&) {
        throw;
    } catch (const QPDFExc& e) {
        uint32_t code = fallback;
        if (e.getErrorCode() == qpdf_e_password)
            code = kErrorPasswordRequired;
        throw Error(code, e.what());
    } catch (const std::bad_alloc&) {
        throw Error(kErrorNoMemory, "out of memory");
    } catch (const std::length_error& e) {
        throw Error(kErrorNoMemory, e.what());
    } catch (const std::exception& e) {
        throw Error(fallback, e.what());
    } catch (...) {
        throw Error(fallback, "unknown library failure");
    }
}

} // namespace pdfl
