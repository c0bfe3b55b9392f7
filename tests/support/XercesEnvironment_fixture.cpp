// Starts the XML parser library once for every test of a folder whose tests read XML.
#include <gtest/gtest.h>

#include "XercesTestEnvironment.h"

namespace {

const ::testing::Environment* const g_xerces = ::testing::AddGlobalTestEnvironment(new sldctest::XercesTestEnvironment);

} // namespace
