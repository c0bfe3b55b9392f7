// A test environment that starts the XML parser library before a folder's tests and stops it after.
#pragma once

#include <gtest/gtest.h>

#include "ooxml/XercesPlatform.h"

namespace sldctest {

class XercesTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override { XercesPlatform::Initialize(); }
    void TearDown() override { XercesPlatform::Terminate(); }
};

} // namespace sldctest
