// Names every input's destination (its optimised copy or its backup) and settles collisions:
// with existing files by the user's choice, inside the job by numbering.
#pragma once

#include <QString>
#include <cstdint>

#include "jobs/InputFilesList.h"
#include "settings/SettingsModel.h"

namespace sda {

enum CollisionSolution : int {
    CollisionKeepBoth = 1,
    CollisionSkip = 2,
    CollisionReplace = 3,
    CollisionCancel = 4,
};

// Asks the user how to settle collisions with existing files; tests and tools answer in code.
class CollisionPresenter {
public:
    virtual ~CollisionPresenter() = default;
    virtual int solutionForCollisions(uint64_t filesWithSameName, uint64_t optimizingFilesCount) = 0;
    // The texts the question shows.
    static QString titleText(uint64_t filesWithSameName);
    static QString infoText(uint64_t optimizingFilesCount);
};

class DestinationFilesInspector {
public:
    // Names every input of the list (its own entries) and counts the collisions at once.
    DestinationFilesInspector(InputFilesList& list, const SettingsModel& settings);

    static int componentTypeForSettings(const SettingsModel& settings, QString* folder, QString* component);
    void resolveCollisionsWithSolutionType(int solution);

    uint64_t collisionsCount() const { return m_collisionsCount; }
    uint64_t internalCollisionsCount() const { return m_internalCollisionsCount; }
    int collisionSolutionType() const { return m_collisionSolutionType; }

private:
    void updateInputFilesAndDetectCollisions();

    InputFilesList& m_list;
    const SettingsModel& m_settings;
    int m_collisionSolutionType = 0;
    uint64_t m_collisionsCount = 0;
    uint64_t m_internalCollisionsCount = 0;
};

} // namespace sda
