// Codes and texts that say what concretely caused an engine failure.
#pragma once

#include <cstdint>

#include "sldcengine/sdstring.h"

// Gives every failure cause the same two questions, a number and a text, so that an exception can
// hold any of them through a base pointer. The virtual destructor lets an owner delete a detail
// through that pointer. The derived kinds hold a text, an errno value, an HRESULT with optional
// text, or a pair of further details.
class ErrorDetail {
public:
    virtual ~ErrorDetail();
    virtual int64_t code() const = 0;
    virtual sdstring description() const = 0;
};

class StringErrorDetail : public ErrorDetail {
public:
    explicit StringErrorDetail(const sdstring& text);
    int64_t code() const override;
    sdstring description() const override;

private:
    sdstring m_text;
};

class ErrnoErrorDetail : public ErrorDetail {
public:
    explicit ErrnoErrorDetail(int errorNumber);
    int64_t code() const override;
    sdstring description() const override;

private:
    int m_errno;
};

class HRESULTErrorDetail : public ErrorDetail {
public:
    HRESULTErrorDetail(int32_t result, const sdstring& text);
    int64_t code() const override;
    sdstring description() const override;

private:
    int32_t m_result;
    sdstring m_text;
};

// Owns both details.
class DualErrorDetail : public ErrorDetail {
public:
    DualErrorDetail(ErrorDetail* first, ErrorDetail* second);
    ~DualErrorDetail() override;
    DualErrorDetail(const DualErrorDetail&) = delete;
    DualErrorDetail& operator=(const DualErrorDetail&) = delete;
    int64_t code() const override;
    sdstring description() const override;

private:
    // Either may be null and then shows as empty text between the brackets. Both are deleted with
    // this object, so they must be distinct heap objects with no other owner.
    ErrorDetail* m_first;
    ErrorDetail* m_second;
};
