// Shared set-up of the PDF layer tests: the library started and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "PdfBuilder.h"
#include "TestSupport.h"
#include "pdfl/PdfDocument.h"
#include "pdfl/PdfLibrary.h"

class PdfLayerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(pdfl::Library::start(), 0); }
    void TearDown() override { pdfl::Library::stop(); }

    std::string write(sldctest::PdfBuilder& builder, const std::string& name,
                      const sldctest::PdfWriteOptions& options = sldctest::PdfWriteOptions())
    {
        std::string path = m_dir.file(name);
        builder.write(path, options);
        return path;
    }

    sldctest::ScratchDir m_dir;
};
