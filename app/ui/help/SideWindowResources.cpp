/*
 * Registers the compiled-in resource data once per process, however many windows or threads ask
 * for it.
 */
#include "ui/help/SideWindowResources.h"

#include <QtCore/qglobal.h>
#include <mutex>

// Outside the namespace because Q_INIT_RESOURCE cannot be used inside one.
static void initSideWindowResources()
{
    Q_INIT_RESOURCE(sidewindows);
}

namespace sda {

void ensureSideWindowResources()
{
    static std::once_flag once;
    std::call_once(once, [] { initSideWindowResources(); });
}

} // namespace sda
