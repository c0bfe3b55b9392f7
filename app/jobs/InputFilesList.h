// The ordered list of files to optimise. Paths pass through chains of constraints before they
// enter: no duplicates, only supported file types, at most 10,000 files.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "jobs/InputFile.h"

namespace sda {

class InputFilesList;

class InputFilesListConstraint {
public:
    virtual ~InputFilesListConstraint() = default;
    // The paths that pass. defaultAction is false when files are really being added (the user
    // may be asked) and true for silent checks.
    virtual QStringList satisfied(const QStringList& paths, InputFilesList& list, bool defaultAction) = 0;
};

class InputFilesListFileUniqueConstraint : public InputFilesListConstraint {
public:
    QStringList satisfied(const QStringList& paths, InputFilesList& list, bool defaultAction) override;
};

class InputFilesListFilesTypesConstraint : public InputFilesListConstraint {
public:
    InputFilesListFilesTypesConstraint();
    explicit InputFilesListFilesTypesConstraint(const QStringList& supportedExtensions);
    QStringList satisfied(const QStringList& paths, InputFilesList& list, bool defaultAction) override;
    const QStringList& supportedUTIs() const { return m_identifiers; }
    bool isExtensionSupported(const QString& extension) const;
    static const QStringList& defaultSupportedExtensions();
    static const QStringList& viewDetailsSupportedExtensions();
    static bool isExtensionSupportedForViewDetails(const QString& extension);
    // Told, when files are really being added, of those refused because their content is of
    // another type than their supported extension says, so that the user learns why.
    std::function<void(const QStringList& paths)> filesOfAnotherTypeRefused;

private:
    QStringList m_extensions;
    QStringList m_identifiers;
};

class InputFilesListFilesCountConstraint : public InputFilesListConstraint {
public:
    static constexpr int64_t filesCountLimit() { return 10000; }
    // Asked with the number of files that still fit: true adds that many, false none.
    std::function<bool(int64_t room)> delegate;
    QStringList satisfied(const QStringList& paths, InputFilesList& list, bool defaultAction) override;
};

class InputFilesList {
public:
    using Constraints = std::vector<std::shared_ptr<InputFilesListConstraint>>;

    InputFilesList() = default;
    // Added without notification and without constraints: only normalisation applies.
    explicit InputFilesList(const QStringList& paths);
    // Entries and total are copied; constraints, observer and the overload flag are not.
    InputFilesList copy() const;

    void setConstraintsForAdding(Constraints constraints);
    void setConstraintsForChecking(Constraints constraints) { m_constraintsForChecking = std::move(constraints); }
    // Told after every change of the entries.
    std::function<void(const InputFilesList&)> didChange;

    size_t filesCount() const { return m_files.size(); }
    std::optional<InputFile> inputFileAtIndex(size_t index) const;
    uint64_t totalFilesSize() const { return m_totalFilesSize; }
    bool countConstraintOverload() const { return m_countConstraintOverload; }
    void setCountConstraintOverload(bool value) { m_countConstraintOverload = value; }

    bool isFilesCanBeAdded(const QStringList& paths, QStringList* added = nullptr);
    bool addFile(const QString& path);
    bool addFiles(const QStringList& paths);
    void removeFileAtIndex(size_t index);
    void removeFilesAtIndexes(std::vector<size_t> indexes);
    void removeAllFiles();
    std::optional<size_t> indexOfFile(const QString& path) const;
    bool containsFile(const QString& path) const { return indexOfFile(path).has_value(); }
    // The list's own entries, so changes made here stay in the list.
    void enumerateFiles(const std::function<void(InputFile&, size_t, bool& stop)>& visit);

    static QStringList normalizedAndConstrained(const QStringList& paths, const Constraints& constraints,
                                                InputFilesList& list, bool defaultAction);

private:
    bool add(const QStringList& paths, bool notify);
    void changed()
    {
        if (didChange)
            didChange(*this);
    }

    std::vector<InputFile> m_files;
    uint64_t m_totalFilesSize = 0;
    Constraints m_constraintsForAdding;
    Constraints m_constraintsForChecking;
    bool m_countConstraintOverload = false;
};

} // namespace sda
