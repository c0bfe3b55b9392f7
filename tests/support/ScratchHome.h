// Points the user's configuration and data folders at a scratch folder for the whole test
// process, so tests of per-user stores never touch the real ones.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "TestSupport.h"

namespace sldctest {

class ScratchHomeEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        m_dir = std::make_unique<ScratchDir>();
        ::setenv("HOME", m_dir->path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir->path() + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (m_dir->path() + "/data").c_str(), 1);
    }
    void TearDown() override { m_dir.reset(); }
    static std::string configHome() { return std::getenv("XDG_CONFIG_HOME"); }
    static std::string dataHome() { return std::getenv("XDG_DATA_HOME"); }

private:
    std::unique_ptr<ScratchDir> m_dir;
};

} // namespace sldctest
