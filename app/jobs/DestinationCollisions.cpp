/*
 * Gives the inputs destination paths and keeps those paths from clashing with one another, with
 * the input itself and, depending on the solution, with existing files. The constructor names the
 * inputs and counts the collisions. If existing files are in the way, nothing is settled until the
 * caller passes a solution to resolveCollisionsWithSolutionType; otherwise the constructor calls
 * it with CollisionKeepBoth where needed. Both passes compare paths by destinationKey and write
 * their results into the list's InputFile entries.
 */
#include "jobs/DestinationCollisions.h"

#include <QSet>
#include <sys/stat.h>

namespace sda {

namespace {

// What a path stands for: the file's identity when something exists there, else the name.
// Two names of one file (links, case-insensitive volumes) are then one destination.
QString destinationKey(const QString& path, bool* exists = nullptr)
{
    struct stat st;
    const bool there = ::stat(path.toUtf8().constData(), &st) == 0;
    if (exists)
        *exists = there;
    // The prefixes keep the two kinds of key apart: a file on device 2049 with inode 77 becomes
    // id:2049:77, a free path becomes path: and its name. A failed stat of whatever cause counts
    // as nothing there.
    if (!there)
        return QStringLiteral("path:") + path;
    return QStringLiteral("id:%1:%2").arg(qulonglong(st.st_dev)).arg(qulonglong(st.st_ino));
}

} // namespace

QString CollisionPresenter::titleText(uint64_t n)
{
    if (n == 1)
        return QStringLiteral("The destination has one file with the same name.");
    return QStringLiteral("The destination has %1 files with the same name.").arg(qlonglong(n));
}

QString CollisionPresenter::infoText(uint64_t n)
{
    if (n < 2)
        return QStringLiteral("Optimizing one file.");
    return QStringLiteral("Optimizing %1 files.").arg(qlonglong(n));
}

// Keeps references to both arguments, so the list and the settings must outlive the inspector.
DestinationFilesInspector::DestinationFilesInspector(InputFilesList& list, const SettingsModel& settings)
    : m_list(list), m_settings(settings)
{
    updateInputFilesAndDetectCollisions();
}

// Hands back the folder and the name addition through the pointers, which must not be null. An
// empty folder means the input's own folder. In the two backup modes the naming is that of the
// backup, otherwise that of the optimised copy.
int DestinationFilesInspector::componentTypeForSettings(const SettingsModel& s, QString* folder, QString* component)
{
    const uint64_t mode = s.saveFilesMode;
    const bool backup =
        mode == SaveModeReplaceWithBackupInSameFolder || mode == SaveModeReplaceWithBackupInCustomFolder;
    *component = backup ? s.namingAddTextBackup : s.namingAddTextOptimized;
    folder->clear();
    if (mode == SaveModeReplaceWithBackupInCustomFolder || mode == SaveModeCopyInCustomFolder ||
        mode == SaveModeReplaceWithoutBackup) {
        *folder = s.customTargetPaths.isEmpty() ? QString() : s.customTargetPaths.first();
        if (s.keepOriginalFilenamesWhenSavingToNewFolder)
            component->clear();
    }
    return FileNameGenerator::componentTypeFromSettingsAddTextMode(backup ? s.namingBackupFileAddTextMode
                                                                          : s.namingOptimizedFileAddTextMode);
}

void DestinationFilesInspector::updateInputFilesAndDetectCollisions()
{
    QString folder, component;
    const int type = componentTypeForSettings(m_settings, &folder, &component);
    const bool replaceOnly = m_settings.saveFilesMode == SaveModeReplaceWithoutBackup;
    QSet<QString> seen;
    m_list.enumerateFiles([&](InputFile& input, size_t, bool&) {
        const QString own = input.path().left(input.path().lastIndexOf(u'/'));
        input.fileNameGenerator =
            FileNameGenerator::make(folder.isEmpty() ? own : folder, input.name(), component, type);
        input.approvedDestinationPath = input.fileNameGenerator ? input.fileNameGenerator->filePath() : QString();
        // An input without a generator has an empty destination and takes no part in the counts.
        if (!input.fileNameGenerator)
            return;
        bool exists = false;
        const QString key = destinationKey(input.approvedDestinationPath, &exists);
        // The input itself as its own destination is no collision to ask about: it is numbered.
        const bool isInput = exists && key == destinationKey(input.path());
        // Example: two inputs aim at one existing file. The first raises m_collisionsCount to 1,
        // the second raises it to 2 and back to 1 while m_internalCollisionsCount becomes 1. An
        // existing file is thus counted at most once, however many inputs share it.
        bool counted = false;
        if (!replaceOnly && exists && !isInput) {
            ++m_collisionsCount;
            counted = true;
        }
        if (seen.contains(key)) {
            ++m_internalCollisionsCount;
            if (counted)
                --m_collisionsCount;
        }
        seen.insert(key);
    });
    // Numbering needs no answer from the user. With an existing file counted, nothing is resolved
    // here and the caller has to supply the solution.
    if (m_collisionsCount == 0 && m_internalCollisionsCount != 0)
        resolveCollisionsWithSolutionType(CollisionKeepBoth);
    else if (m_collisionsCount == 0) {
        // Inputs that would land on themselves are numbered even when nothing else collides.
        bool anyOnItself = false;
        m_list.enumerateFiles([&](InputFile& input, size_t, bool& stop) {
            if (!input.approvedDestinationPath.isEmpty() &&
                destinationKey(input.approvedDestinationPath) == destinationKey(input.path())) {
                anyOnItself = true;
                stop = true;
            }
        });
        if (anyOnItself)
            resolveCollisionsWithSolutionType(CollisionKeepBoth);
    }
}

// Inputs are settled in the order enumerateFiles gives them: an earlier one claims its name and a
// later one gives way. A solution outside the three, CollisionCancel included, is recorded and
// changes no input.
void DestinationFilesInspector::resolveCollisionsWithSolutionType(int solution)
{
    m_collisionSolutionType = solution;
    if (solution != CollisionKeepBoth && solution != CollisionSkip && solution != CollisionReplace)
        return;
    QSet<QString> taken;
    m_list.enumerateFiles([&](InputFile& input, size_t, bool&) {
        if (!input.fileNameGenerator || input.approvedDestinationPath.isEmpty())
            return;
        const QString self = destinationKey(input.path());
        // Busy means claimed by an earlier input of this pass or equal to the input itself. A file
        // that merely exists is reported through exists, since the solutions treat it differently.
        auto isTaken = [&](const QString& path, bool* exists) {
            const QString key = destinationKey(path, exists);
            return std::make_pair(taken.contains(key) || key == self, key);
        };
        bool exists = false;
        auto [busy, key] = isTaken(input.approvedDestinationPath, &exists);
        switch (solution) {
        case CollisionKeepBoth:
            while (busy || exists) {
                input.approvedDestinationPath = input.fileNameGenerator->nextFilePath();
                std::tie(busy, key) = isTaken(input.approvedDestinationPath, &exists);
            }
            taken.insert(key);
            break;
        case CollisionSkip:
            if (key == self) {
                // The input is never its own destination: number it instead of skipping it.
                while (busy || exists) {
                    input.approvedDestinationPath = input.fileNameGenerator->nextFilePath();
                    std::tie(busy, key) = isTaken(input.approvedDestinationPath, &exists);
                }
                taken.insert(key);
            } else if (!busy && !exists) {
                taken.insert(key);
            } else {
                // The empty path and missing generator make a later pass leave this input alone.
                input.approvedDestinationPath.clear();
                input.fileNameGenerator.reset();
                input.skip = true;
            }
            break;
        case CollisionReplace:
            // An existing file that is not busy is accepted as the destination. The same holds for
            // the numbered names, so exists is not tested here.
            if (busy) {
                input.approvedDestinationPath = input.fileNameGenerator->nextFilePath();
                std::tie(busy, key) = isTaken(input.approvedDestinationPath, &exists);
                // Still the input itself or taken: keep numbering, never overwrite the input.
                while (busy) {
                    input.approvedDestinationPath = input.fileNameGenerator->nextFilePath();
                    std::tie(busy, key) = isTaken(input.approvedDestinationPath, &exists);
                }
            }
            taken.insert(key);
            break;
        }
    });
}

} // namespace sda
