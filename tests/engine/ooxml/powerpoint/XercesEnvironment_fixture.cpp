// Starts the XML parser library once for every test of this folder.
#include <gtest/gtest.h>

#include "XercesTestEnvironment.h"

namespace {

const ::testing::Environment* const g_xerces = ::testing::AddGlobalTestEnvironment(new sldctest::XercesTestEnvironment);

} // namespace
