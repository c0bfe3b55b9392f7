/*
 * Answers two small file requests with a text or an error: one adds 1 to a number stored in a
 * file, the other runs the analyzer on a path. Both resolve the client's bookmark first and hold
 * access to the resolved item while they work. Once access has started, failures are stored in the
 * result instead of returned, so control reaches the matching stopAccessing. ProbeResult::encode
 * then turns the outcome into the reply's map.
 */
#include "ProbeRequests.h"

#include <QFile>
#include <QSaveFile>
#include <sys/stat.h>
#include <vector>

#include "FileAnalyzerCalls.h"
#include "foundation/Bookmark.h"
#include "foundation/FileSystemUtils.h"
#include "protocol/ServiceProtocol.h"

using namespace sldcfoundation;

namespace {

constexpr int kErrorNoPath = -1;
constexpr int kErrorInvalidPathEncoding = -3;
// Largest file the read probe reads; it only ever holds a number.
constexpr qint64 kMaxProbeFile = 1024 * 1024;

std::vector<uint8_t> bytesOf(const QByteArray& data)
{
    return std::vector<uint8_t>(data.begin(), data.end());
}

ProbeResult failure(ServiceError error)
{
    ProbeResult result;
    result.error = std::move(error);
    return result;
}

// Compares device and inode, so a symbolic or hard link to the file counts as the same file
// although the paths differ. If either path cannot be examined, the answer is false.
bool sameFile(const std::string& a, const std::string& b)
{
    struct stat x, y;
    return ::stat(a.c_str(), &x) == 0 && ::stat(b.c_str(), &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

} // namespace

// Unset members are left out of the map, and the client tests for each key. The text key varies by
// request: the client looks for "result" from the read probe and "json" from the analysis.
QCborMap ProbeResult::encode(const char* textKey) const
{
    QCborMap m;
    if (text)
        m.insert(QLatin1String(textKey), *text);
    if (error)
        m.insert(QStringLiteral("error"), sldcprotocol::encodeError(*error));
    return m;
}

ProbeResult readFileProbe(const QByteArray& pathBytes, const QByteArray& bookmark)
{
    ServiceError error;
    std::optional<std::string> resolved = resolveBookmark(bytesOf(bookmark), 0, &error);
    if (!resolved)
        return failure(error);
    const std::string path = pathBytes.toStdString();
    SecurityScope::startAccessing(*resolved);
    ProbeResult result;
    // Existence is tested before readability, so a missing file gets its own code and is not
    // reported as unreadable.
    if (accessErrorForPath(*resolved, AccessExists) != 0) {
        result = failure(ServiceError::make(BookmarkItemMissing));
    } else if (accessErrorForPath(*resolved, AccessRead) != 0) {
        result = failure(ServiceError::make(BookmarkItemUnreadable));
    } else if (path.empty() || !sameFile(*resolved, path)) {
        // Only the file the bookmark grants is read and written.
        result = failure(ServiceError::make(BookmarkItemMissing));
    } else {
        QFile in(QString::fromLocal8Bit(pathBytes));
        std::optional<ServiceError> ioError;
        QByteArray content;
        if (in.open(QIODevice::ReadOnly))
            content = in.read(kMaxProbeFile);
        else
            ioError = ServiceError::make(BookmarkItemUnreadable);
        // Leading digits as the number; none reads as 0.
        long long value = 0;
        // White space around the number is ignored and reading stops at the first other character:
        // " 42abc" gives 42 and 43 is written, "-5" gives -4, and "abc" gives 1.
        QByteArray trimmed = content.trimmed();
        int i = 0;
        bool negative = i < trimmed.size() && trimmed[i] == '-';
        if (negative || (i < trimmed.size() && trimmed[i] == '+'))
            ++i;
        // A digit is taken only while the value is below 10^17, so the result stays below 10^18
        // and neither the multiplication nor the later +1 can overflow. Further digits are
        // dropped: a 20-digit number without leading zeros keeps its first 18.
        for (; i < trimmed.size() && trimmed[i] >= '0' && trimmed[i] <= '9'; ++i)
            if (value < 100000000000000000LL)
                value = value * 10 + (trimmed[i] - '0');
        if (negative)
            value = -value;
        const QString next = QString::number(value + 1);
        // QSaveFile writes to a temporary file and replaces the target at commit, so a failed
        // write leaves the old content in place.
        QSaveFile out(QString::fromLocal8Bit(pathBytes));
        if (!out.open(QIODevice::WriteOnly) || out.write(next.toUtf8()) < 0 || !out.commit())
            ioError = ServiceError::make(BookmarkItemUnwritable);
        // The text is set even when ioError is, so one reply can carry both.
        result.text = next;
        result.error = ioError;
    }
    SecurityScope::stopAccessing(*resolved);
    return result;
}

ProbeResult analyzeFileRequest(FileAnalyzerCalls& analyzer, const QByteArray& pathBytes, bool pathGiven,
                               const QByteArray& bookmark)
{
    if (!pathGiven || pathBytes.isEmpty())
        return failure(ServiceError::make(kErrorNoPath, 0, "No file path."));
    std::string path = pathBytes.toStdString();
    std::optional<std::string> accessing;
    // The bookmark is optional here, unlike in the read probe. Without one, the path is used with
    // whatever access the process already has.
    if (!bookmark.isEmpty()) {
        ServiceError error;
        std::optional<std::string> resolved = resolveBookmark(bytesOf(bookmark), 0, &error);
        if (!resolved)
            return failure(error);
        accessing = *resolved;
        SecurityScope::startAccessing(*accessing);
    }
    ProbeResult result;
    // Invalid UTF-8 does not survive the round trip through QString, so a difference in the bytes
    // reveals it.
    if (path.find('\0') != std::string::npos || QString::fromUtf8(pathBytes).toUtf8() != pathBytes) {
        result = failure(ServiceError::make(kErrorInvalidPathEncoding, 0, "Invalid path encoding."));
    } else {
        // Called before each analysis; the work of starting only once is left to initOnce.
        analyzer.initOnce();
        FileAnalyzerCalls::Outcome outcome = analyzer.analyze(path);
        if (outcome.code != 0) {
            std::string message = outcome.hasText ? outcome.text : std::string("Analysis failed.");
            const QByteArray bytes = QByteArray::fromStdString(message);
            // A message that is not valid UTF-8 is replaced by an empty one, while the analyzer's
            // code still reaches the client.
            if (QString::fromUtf8(bytes).toUtf8() != bytes)
                message.clear();
            result = failure(ServiceError::make(outcome.code, 0, message));
        } else if (outcome.hasText) {
            result.text = QString::fromStdString(outcome.text);
        }
    }
    if (accessing)
        SecurityScope::stopAccessing(*accessing);
    return result;
}
