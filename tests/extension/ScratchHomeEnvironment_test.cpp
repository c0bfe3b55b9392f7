#include "ScratchHome.h"

// The extension's tests never touch the real user folders.
static ::testing::Environment* const kScratchHome =
    ::testing::AddGlobalTestEnvironment(new sldctest::ScratchHomeEnvironment);
