// An error as it crosses between the application, the engine service and their utilities:
// a domain, a code, an optional description and an optional underlying system error number.
#pragma once

#include <string>

namespace sldcfoundation {

// The engine service's error domain; bookmark resolution reports in the same domain.
extern const char* const kServiceErrorDomain;
extern const char* const kBookmarkedURLErrorDomain;
// Domain of an underlying system error number.
extern const char* const kPOSIXErrorDomain;

struct ServiceError {
    std::string domain;
    int code = 0;
    std::string description;
    // errno of the system call behind the error; 0 when there is none.
    int underlyingPOSIXError = 0;

    static ServiceError make(int code, int posixError = 0, std::string description = {});
    bool operator==(const ServiceError& other) const;
    // True when this error or its underlying system error means access was denied.
    bool isAccessDenied() const;
};

} // namespace sldcfoundation
