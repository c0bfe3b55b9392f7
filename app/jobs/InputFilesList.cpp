/*
 * Holds the files chosen for a job together with their total size. Incoming paths are cleaned and
 * passed through a chain of constraints, which drop duplicates, unsupported types or surplus
 * files; the survivors become list entries and get a bookmark in the shared manager. Two chains
 * exist, one for adding and one for merely checking, and a flag tells the constraints whether they
 * may call back to the user side or must decide alone.
 */
#include "jobs/InputFilesList.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "jobs/FileBookmarkManager.h"
#include "jobs/TypeIdentifiers.h"

namespace sda {

// Compares both with the list and within the batch, so a path given twice in one call is kept
// once, at its first position.
QStringList InputFilesListFileUniqueConstraint::satisfied(const QStringList& paths, InputFilesList& list, bool)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& p : paths) {
        if (seen.contains(p) || list.containsFile(p))
            continue;
        seen.insert(p);
        kept << p;
    }
    return kept;
}

const QStringList& InputFilesListFilesTypesConstraint::defaultSupportedExtensions()
{
    static const QStringList list = {"pptx", "pptm", "ppt",  "ppsx", "ppsm", "pps",  "potx", "potm", "pot", "docx",
                                     "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "xlam", "pdf", "jpeg",
                                     "jpg",  "jpe",  "jfif", "jif",  "jfi",  "tiff", "tif",  "png"};
    return list;
}

const QStringList& InputFilesListFilesTypesConstraint::viewDetailsSupportedExtensions()
{
    static const QStringList list = {"pdf",  "pptx", "pptm", "ppsx", "ppsm", "potx", "potm", "docx",
                                     "docm", "dotx", "dotm", "xlsx", "xlsm", "xltx", "xltm", "xlam"};
    return list;
}

bool InputFilesListFilesTypesConstraint::isExtensionSupportedForViewDetails(const QString& extension)
{
    return !extension.isNull() && viewDetailsSupportedExtensions().contains(extension.toLower());
}

InputFilesListFilesTypesConstraint::InputFilesListFilesTypesConstraint()
    : InputFilesListFilesTypesConstraint(defaultSupportedExtensions())
{
}

// Several extensions can share one type identifier, so each identifier is stored once. Extensions
// without an identifier add nothing here.
InputFilesListFilesTypesConstraint::InputFilesListFilesTypesConstraint(const QStringList& supportedExtensions)
    : m_extensions(supportedExtensions)
{
    for (const QString& e : supportedExtensions) {
        const QString id = TypeIdentifiers::preferredIdentifierForExtension(e);
        if (!id.isNull() && !m_identifiers.contains(id))
            m_identifiers << id;
    }
}

bool InputFilesListFilesTypesConstraint::isExtensionSupported(const QString& extension) const
{
    return m_extensions.contains(extension.toLower());
}

// Decides by the file's type identifier, not its name. A file known only as "public.data" is
// refused even with a supported extension, but such files are collected and reported through the
// callback; others are dropped silently. With no identifiers at all, nothing passes.
QStringList InputFilesListFilesTypesConstraint::satisfied(const QStringList& paths, InputFilesList&, bool defaultAction)
{
    QStringList kept, ofAnotherType;
    if (m_identifiers.isEmpty())
        return kept;
    for (const QString& p : paths) {
        const QString id = TypeIdentifiers::typeIdentifierOfFile(p);
        if (!id.isNull() && m_identifiers.contains(id))
            kept << p;
        else if (id == QLatin1String("public.data") && isExtensionSupported(QFileInfo(p).suffix()))
            ofAnotherType << p;
    }
    if (!defaultAction && !ofAnotherType.isEmpty() && filesOfAnotherTypeRefused)
        filesOfAnotherTypeRefused(ofAnotherType);
    return kept;
}

// With 8 files in the list, 5 new ones and a limit of 10, room is 2 and the first two paths are
// kept. The delegate hears the room left, which may be 0, and by returning false rejects the whole
// batch. The overload mark is set before that, whatever the answer.
QStringList InputFilesListFilesCountConstraint::satisfied(const QStringList& paths, InputFilesList& list,
                                                          bool defaultAction)
{
    if (paths.isEmpty())
        return {};
    const int64_t m = int64_t(list.filesCount()), n = paths.size(), limit = filesCountLimit();
    if (m + n <= limit)
        return paths;
    list.setCountConstraintOverload(true);
    const int64_t room = m < limit ? limit - m : 0;
    if (!defaultAction && delegate && !delegate(room))
        return {};
    if (room == 0)
        return {};
    return paths.mid(0, qsizetype(std::min(room, n)));
}

InputFilesList::InputFilesList(const QStringList& paths)
{
    add(paths, false);
}

// Carries over the files and their total; the constraints are not copied.
InputFilesList InputFilesList::copy() const
{
    InputFilesList c;
    c.m_files = m_files;
    c.m_totalFilesSize = m_totalFilesSize;
    return c;
}

// Relative paths are dropped and the rest cleaned by text alone: "/a/./b//c.pdf" becomes
// "/a/b/c.pdf". Each constraint sees what the one before it left, so order counts: a count limit
// placed last does not spend places on duplicates or unsupported files.
QStringList InputFilesList::normalizedAndConstrained(const QStringList& paths, const Constraints& constraints,
                                                     InputFilesList& list, bool defaultAction)
{
    QStringList normalised;
    for (const QString& p : paths)
        if (p.startsWith(u'/'))
            normalised << QDir::cleanPath(p);
    if (normalised.isEmpty())
        return {};
    for (const auto& c : constraints)
        if (c)
            normalised = c->satisfied(normalised, list, defaultAction);
    return normalised;
}

void InputFilesList::setConstraintsForAdding(Constraints constraints)
{
    m_constraintsForAdding = std::move(constraints);
    QStringList paths;
    for (const InputFile& f : m_files)
        paths << f.path();
    // The list is emptied before the check; otherwise the uniqueness constraint would find every
    // path already present and the count limit would count the files twice.
    std::vector<InputFile> old = std::move(m_files);
    m_files.clear();
    const uint64_t oldTotal = m_totalFilesSize;
    m_totalFilesSize = 0;
    const QStringList kept = normalizedAndConstrained(paths, m_constraintsForAdding, *this, true);
    // Nothing was filtered out, so the old entries go back with their skip marks, destinations and
    // name generators. In the other case add() creates fresh entries without that state.
    if (kept == paths) {
        m_files = std::move(old);
        m_totalFilesSize = oldTotal;
        return;
    }
    add(kept, true);
}

// Returns a copy, so edits to it do not reach the list; enumerateFiles() hands out the stored
// entries.
std::optional<InputFile> InputFilesList::inputFileAtIndex(size_t index) const
{
    if (index >= m_files.size())
        return std::nullopt;
    return m_files[index];
}

// Runs the checking chain in default mode and adds nothing. It does not test that the files exist,
// which add() does later.
bool InputFilesList::isFilesCanBeAdded(const QStringList& paths, QStringList* added)
{
    const QStringList kept = normalizedAndConstrained(paths, m_constraintsForChecking, *this, true);
    if (added)
        *added = kept;
    return !kept.isEmpty();
}

bool InputFilesList::addFile(const QString& path)
{
    if (path.isNull())
        return false;
    return addFiles({path});
}

bool InputFilesList::addFiles(const QStringList& paths)
{
    return add(paths, true);
}

bool InputFilesList::add(const QStringList& paths, bool notify)
{
    const QStringList kept = normalizedAndConstrained(paths, m_constraintsForAdding, *this, false);
    bool any = false, bookmarked = false;
    auto& bookmarks = FileBookmarkManager::defaultManager();
    for (const QString& p : kept) {
        std::optional<InputFile> f = InputFile::make(p);
        if (!f)
            continue;
        // The call stands left of "||" on purpose: the other way round, the first success would
        // skip the bookmarks of all later files. A failed bookmark does not keep the file out of
        // the list.
        bookmarked = bookmarks.addDocumentBookmarkWithURL(p.toStdString()) || bookmarked;
        m_totalFilesSize += f->size();
        m_files.push_back(std::move(*f));
        any = true;
    }
    // One write of the store for the whole batch.
    if (bookmarked)
        FileBookmarkManager::saveDefault();
    if (any && notify)
        changed();
    return any;
}

void InputFilesList::removeFileAtIndex(size_t index)
{
    removeFilesAtIndexes({index});
}

// Indexes may come unsorted, repeated or out of range. Removal runs from the back, so with {1, 3}
// erasing 3 leaves 1 pointing at the same file; a repeated index would otherwise remove a
// neighbour too.
void InputFilesList::removeFilesAtIndexes(std::vector<size_t> indexes)
{
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
    bool any = false;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it >= m_files.size())
            continue;
        // A size that could not be read on adding counted as 0 but may be readable now, so the
        // subtraction is capped to keep the unsigned total from wrapping.
        m_totalFilesSize -= std::min(m_totalFilesSize, m_files[*it].size());
        m_files.erase(m_files.begin() + qsizetype(*it));
        any = true;
    }
    if (any)
        changed();
}

void InputFilesList::removeAllFiles()
{
    m_files.clear();
    m_totalFilesSize = 0;
    changed();
}

// Exact text comparison against cleaned paths: "/a//b.pdf" does not find "/a/b.pdf".
std::optional<size_t> InputFilesList::indexOfFile(const QString& path) const
{
    for (size_t i = 0; i < m_files.size(); ++i)
        if (m_files[i].path() == path)
            return i;
    return std::nullopt;
}

// The visitor may change the entry in place and set the flag to end after the current one. It must
// not add or remove files, since that can invalidate the reference it holds.
void InputFilesList::enumerateFiles(const std::function<void(InputFile&, size_t, bool&)>& visit)
{
    bool stop = false;
    for (size_t i = 0; i < m_files.size() && !stop; ++i)
        visit(m_files[i], i, stop);
}

} // namespace sda
