/*
 * The input is opened on construction; the output waits for create.
 */
#include "office97/CompoundFile.h"

CompoundFile::CompoundFile(const sdstring& inputPath, const sdstring& outputPath)
    : m_inputPath(inputPath), m_outputPath(outputPath)
{
    m_storage.open(m_inputPath);
}

CompoundFile::~CompoundFile() = default;
