/*
 * Gives application tests a known starting point and a way to run Python checks. The scratch home
 * is registered as a global test environment during static initialisation, before the tests run.
 */
#include "AppState.h"

#include "settings/ProfilesService.h"
#include "settings/UserDefaults.h"

namespace sldctest {

::testing::Environment* const kScratchHome = ::testing::AddGlobalTestEnvironment(new ScratchHomeEnvironment);

void resetAppState()
{
    // The folders go first, because the two stores below reload from them and would otherwise
    // bring back an earlier test's data.
    runCommand("rm -rf " + shellQuote(ScratchHomeEnvironment::configHome()) + " " +
               shellQuote(ScratchHomeEnvironment::dataHome()));
    sda::UserDefaults::standard().reset();
    sda::ProfilesService::sharedInstance().loadProfilesSync();
}

std::string python(const std::string& script, int* status)
{
    ScratchDir dir;
    writeFile(dir.file("check.py"), script);
    std::string out;
    // Joining stderr to stdout puts a Python traceback into the returned text.
    int rc = runCommand("/usr/bin/python3 " + shellQuote(dir.file("check.py")) + " 2>&1", &out);
    if (status)
        *status = rc;
    return out;
}

} // namespace sldctest
