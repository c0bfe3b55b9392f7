// Runs the current test again in a fresh copy of the test program, for behaviour that a
// process fixes at first use (the cached temporary folder) or that needs its own environment.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace basetest {

// True inside the copy started by runCurrentTestInChild.
inline bool inChild()
{
    return std::getenv("SLDC_TEST_CHILD") != nullptr;
}

// environment: arguments for env(1), already quoted, e.g. "TMPDIR=/x" or "-u TMPDIR".
// Adds a failure unless the child ran exactly this test and it passed.
inline void runCurrentTestInChild(const std::string& environment)
{
    char self[4096];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    std::string command = "env " + environment + " SLDC_TEST_CHILD=1 " + sldctest::shellQuote(self) +
                          " --gtest_filter=" + sldctest::shellQuote(filter) + " 2>&1";
    std::string output;
    int status = sldctest::runCommand(command, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
}

} // namespace basetest
