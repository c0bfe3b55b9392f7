/*
 * Gives each nested package record its two temporary files and releases them.
 */
#include "ooxml/OXMLPicInfo.h"

NestedInfo::NestedInfo() : m_extracted(new TempFile(true, false)), m_optimized(new TempFile(true, false)) { }

NestedInfo::~NestedInfo()
{
    m_optimized.reset();
    m_extracted.reset();
}
