// Starts the XML parser library once for every test of this folder.
#include <gtest/gtest.h>

#include "ooxml/XercesPlatform.h"

namespace {

class XercesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { XercesPlatform::Initialize(); }
    void TearDown() override { XercesPlatform::Terminate(); }
};

const ::testing::Environment* const g_xerces = ::testing::AddGlobalTestEnvironment(new XercesEnvironment);

} // namespace
