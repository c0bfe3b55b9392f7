/*
 * Builds and compares errors and decides whether one means denied access, judged by error numbers
 * and not by the description.
 */
#include "foundation/ServiceError.h"

#include <cerrno>

namespace sldcfoundation {

const char* const kServiceErrorDomain = "SDEngineXPCServiceErrorDomain";
const char* const kBookmarkedURLErrorDomain = kServiceErrorDomain;
const char* const kPOSIXErrorDomain = "NSPOSIXErrorDomain";

ServiceError ServiceError::make(int code, int posixError, std::string description)
{
    ServiceError error;
    error.domain = kServiceErrorDomain;
    error.code = code;
    error.description = std::move(description);
    error.underlyingPOSIXError = posixError;
    return error;
}

bool ServiceError::operator==(const ServiceError& other) const
{
    return domain == other.domain && code == other.code && description == other.description &&
           underlyingPOSIXError == other.underlyingPOSIXError;
}

namespace {

bool deniedNumber(int number)
{
    // A read-only file system counts as denial too.
    return number == EACCES || number == EPERM || number == EROFS;
}

} // namespace

bool ServiceError::isAccessDenied() const
{
    // The code is an errno only in the POSIX domain: EACCES there means denied, while the same
    // number in the service's domain leaves the answer to the underlying error.
    if (domain == kPOSIXErrorDomain && deniedNumber(code))
        return true;
    return deniedNumber(underlyingPOSIXError);
}

} // namespace sldcfoundation
