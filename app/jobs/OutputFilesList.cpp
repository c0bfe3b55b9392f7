/*
 * Collects job results in the order they are added and carries the last list across runs as an
 * array of dictionaries in user defaults. Adding a result updates the size totals and a flag for
 * worthwhile reductions, while failures are looked for on request. The persistence manager keeps
 * one list in memory: storing replaces it and writes it out, and asking for it reads the defaults
 * only while memory holds none. Restoring goes through the same adding path, so totals are
 * computed again rather than saved.
 */
#include "jobs/OutputFilesList.h"

#include <QVariantList>
#include <QVariantMap>
#include <cmath>

#include "settings/PlistValues.h"
#include "settings/UserDefaults.h"

namespace sda {

void OutputFilesList::addOutputFile(const OutputFile& file)
{
    m_files.push_back(file);
    const uint64_t size = file.size(), input = file.inputSize();
    m_totalFilesSize += size;
    m_totalInputFilesSize += input;
    // Whole per cent with halves away from zero, in integers so 9.5 per cent is not 9.4999.
    unsigned __int128 reduction = 0;
    // A file that did not shrink counts as 0, which also keeps the unsigned subtraction from
    // wrapping and rules out a division by zero. The value is in half per cents first: input 1000
    // and size 905 give 19, then (19 + 1) / 2 = 10, which qualifies; size 906 gives 18, then 9.
    if (size < input)
        reduction = (unsigned __int128)(input - size) * 200u / input;
    reduction = (reduction + 1) / 2;
    if (reduction >= 10 && (file.status() & kStatusSuccessBit))
        m_containSuccessfullyOptimizedFiles = true;
}

void OutputFilesList::addOutputFiles(const std::vector<OutputFile>& files)
{
    for (const OutputFile& f : files)
        addOutputFile(f);
}

std::optional<OutputFile> OutputFilesList::outputFileAtIndex(size_t index) const
{
    if (index >= m_files.size())
        return std::nullopt;
    return m_files[index];
}

void OutputFilesList::enumerateFiles(const std::function<void(const OutputFile&, size_t)>& visit) const
{
    for (size_t i = 0; i < m_files.size(); ++i)
        visit(m_files[i], i);
}

bool OutputFilesList::isContainFailedOptimizedFiles() const
{
    // Warnings count too: StatusAlreadyOptimized is 0x209, without bit 0x100, so it makes this
    // true.
    for (const OutputFile& f : m_files)
        if (isFailedStatus(f.status()))
            return true;
    return false;
}

OutputFilesListPersistenceManager::OutputFilesListPersistenceManager(UserDefaults& defaults, QString key)
    : m_defaults(defaults), m_key(std::move(key))
{
}

// Passing no list clears the copy in memory and removes the saved entry as well.
void OutputFilesListPersistenceManager::storeOutputFilesList(const std::optional<OutputFilesList>& list)
{
    m_list = list;
    storeCurrent();
}

std::optional<OutputFilesList> OutputFilesListPersistenceManager::restoredOutputFilesList()
{
    if (!m_list)
        restore();
    return m_list;
}

void OutputFilesListPersistenceManager::storeCurrent()
{
    // Without a key the list lives in memory only.
    if (m_key.isEmpty())
        return;
    QVariantList entries;
    if (m_list)
        m_list->enumerateFiles([&](const OutputFile& f, size_t) {
            QVariantMap d;
            if (!f.inputPath().isEmpty())
                d.insert(QStringLiteral("kInputFilePathKey"), f.inputPath());
            d.insert(QStringLiteral("kInputFileSizeKey"), QVariant::fromValue<qulonglong>(f.inputSize()));
            if (!f.path().isEmpty())
                d.insert(QStringLiteral("kOutputFilePathKey"), f.path());
            d.insert(QStringLiteral("kOutputFileStatusKey"), QVariant::fromValue<qlonglong>(f.status()));
            d.insert(QStringLiteral("kOutputFileAdditionalStatusCodeKey"),
                     QVariant::fromValue<qlonglong>(f.additionalStatusCode()));
            // A null message is left out and reads back as null; an empty one that is not null is
            // still written.
            if (!f.additionalStatusMessage().isNull())
                d.insert(QStringLiteral("kOutputFileAdditionalStatusMessageKey"), f.additionalStatusMessage());
            d.insert(QStringLiteral("kOutputFileWasFlattenedKey"), f.isFlattened());
            entries.append(d);
        });
    if (entries.isEmpty())
        m_defaults.removeObject(m_key);
    else
        m_defaults.setObject(m_key, entries);
    m_defaults.synchronize();
}

void OutputFilesListPersistenceManager::restore()
{
    if (m_key.isEmpty())
        return;
    const QVariant stored = m_defaults.objectForKey(m_key);
    if (!isList(stored))
        return;
    OutputFilesList list;
    for (const QVariant& e : stored.toList()) {
        if (!isDictionary(e))
            continue;
        const QVariantMap d = e.toMap();
        auto text = [&](const char* k) {
            const QVariant v = d.value(QString::fromLatin1(k));
            return isString(v) ? v.toString() : QString();
        };
        auto number = [&](const char* k, int64_t fallback) {
            const QVariant v = d.value(QString::fromLatin1(k));
            return isNumber(v) ? numberValue(v) : fallback;
        };
        const QString input = text("kInputFilePathKey"), output = text("kOutputFilePathKey");
        const int64_t inputSize = number("kInputFileSizeKey", 0);
        // An entry needs both paths and a positive input size to come back; one stored without an
        // output path is dropped here.
        if (input.isEmpty() || output.isEmpty() || inputSize <= 0)
            continue;
        // A missing or non-numeric status becomes StatusUnexpected, which counts as failed.
        auto f = OutputFile::make(output, input, uint64_t(inputSize), number("kOutputFileStatusKey", StatusUnexpected),
                                  number("kOutputFileAdditionalStatusCodeKey", 0),
                                  text("kOutputFileAdditionalStatusMessageKey"),
                                  number("kOutputFileWasFlattenedKey", 0) != 0);
        if (f)
            list.addOutputFile(*f);
    }
    if (list.filesCount() > 0)
        m_list = std::move(list);
}

} // namespace sda
