// The vocabulary of the extension link: the two protocols, their operations, the argument keys
// and the path dictionary (selected item path to plain bookmark data), in the order the file
// manager gave the items.
#pragma once

#include <QByteArray>
#include <QCborMap>
#include <QString>
#include <utility>
#include <vector>

namespace sda {

// Protocol names a root object is asked to conform to.
extern const char* const kSDAIPCServerProtocol;
extern const char* const kSDAIPCClientProtocol;

// Frames of the link that are no requests.
extern const char* const kLinkReplyOp;
extern const char* const kLinkRefusedOp;

// Asked of either root object right after connecting: {"protocol": text} -> {"conforms": bool}.
extern const char* const kConformsToProtocolOp;

// SDAIPCServer.
extern const char* const kServerVersionOp;
extern const char* const kAddOp;
extern const char* const kOptimizeAndEmailOp;
extern const char* const kOptimizeAndZipOp;
extern const char* const kCreateOptimizedCopiesOp;
extern const char* const kBackupAndReplaceOriginalsOp;
extern const char* const kReplaceOriginalOp;
extern const char* const kViewDetailsOp;
// A second start of the application without files: {} -> {}.
extern const char* const kReopenOp;

// SDAIPCClient.
extern const char* const kClientVersionOp;
extern const char* const kIpcServerWillCloseConnectionOp;

// Argument and result keys.
extern const char* const kPathsKey; // map of path text to bookmark bytes
extern const char* const kLaunchedKey; // bool: the extension started the application for this call
extern const char* const kVersionKey; // text
extern const char* const kProtocolKey; // text
extern const char* const kConformsKey; // bool

using PathDictionary = std::vector<std::pair<QString, QByteArray>>;

QCborMap encodePathDictionary(const PathDictionary& paths);
// Throws sldcipc::MessageFormatError for a map whose keys are not absolute path texts or whose
// values are not byte strings; an entry named twice keeps its first place and last bookmark.
PathDictionary decodePathDictionary(const QCborMap& map);

} // namespace sda
