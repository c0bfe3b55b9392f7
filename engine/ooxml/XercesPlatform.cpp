/*
 * Counts nested starts of the XML library, so that the first Initialize starts it and the last
 * matching Terminate stops it.
 */
#include "ooxml/XercesPlatform.h"

#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XMLException.hpp>

#include "base/Exception.h"
#include "ooxml/AdapterFactory.h"
#include "ooxml/ParserPool.h"
#include "ooxml/XercesText.h"

namespace {
int g_startCount = 0;
}

void XercesPlatform::Initialize()
{
    if (g_startCount++ > 0)
        return;
    try {
        xercesc::XMLPlatformUtils::Initialize();
    } catch (const xercesc::XMLException& e) {
        // A failed start must not count as running; the next call tries again.
        g_startCount = 0;
        throw sdXMLGeneralException(new StringErrorDetail(CStrToSdstring(e.getMessage())));
    }
}

void XercesPlatform::Terminate()
{
    if (g_startCount == 0 || --g_startCount > 0)
        return;
    // Adapters and pooled parsers depend on the library, so they go before it stops.
    adapter::DOMImplementationRegistry::release();
    ParserPool::clear();
    xercesc::XMLPlatformUtils::Terminate();
}

bool XercesPlatform::IsInitialized()
{
    return g_startCount > 0;
}
