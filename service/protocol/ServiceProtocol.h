// The vocabulary of the connection between the application and the engine service: the
// operations each side sends and the shapes of their arguments. Both deliverables build it.
#pragma once

#include <QCborMap>
#include <optional>

#include "foundation/ServiceError.h"

namespace sldcprotocol {

// The descriptor on which the service finds its end of the socket pair.
constexpr int kServiceDescriptor = 3;

// Client to service.
inline constexpr const char* kSetProgressDelegate = "setProgressDelegate"; // {object}
inline constexpr const char* kSetSettingsSource = "setSettingsSource"; // {object}
// {inBookmark: bytes, inputPath: bytes, outputFile: bytes, outputFolderBookmark: bytes}; reply {accepted}
inline constexpr const char* kOptimize = "optimize";
inline constexpr const char* kTickWithCancel = "tickWithCancel"; // {cancel}
inline constexpr const char* kExit = "exit"; // {}
inline constexpr const char* kUpperCaseString = "upperCaseString"; // {string}; reply {string}
inline constexpr const char* kReadFile = "readFile"; // {path, bookmark}; reply {result?, error?}
inline constexpr const char* kAnalyzeFile = "analyzeFile"; // {path, bookmark}; reply {json?, error?}
inline constexpr const char* kSettingsReply = "settingsReply"; // answers settingsWithFileType: {settings?}

// Service to client; callbacks carry the object id the client registered.
inline constexpr const char* kSettingsWithFileType = "settingsWithFileType"; // {fileType}; answered by settingsReply
inline constexpr const char* kFillBar = "fillBar"; // {}
inline constexpr const char* kSetJobSize = "setJobSize"; // {amount, isZip}
inline constexpr const char* kUpdateProgressSize = "updateProgressSize"; // {amount, isZip}
inline constexpr const char* kCompleted = "completedOptimization"; // {state, error, info}
inline constexpr const char* kReply = "reply"; // answers a call by its id

// Errors as they cross: {domain, code, description, posix}.
QCborMap encodeError(const sldcfoundation::ServiceError& error);
sldcfoundation::ServiceError decodeError(const QCborMap& map);

} // namespace sldcprotocol
