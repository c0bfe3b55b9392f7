#include "main/WindowHooks.h"

namespace sda {

WindowHooks& WindowHooks::shared()
{
    static WindowHooks hooks;
    return hooks;
}

} // namespace sda

namespace sda {

ResultHooks& ResultHooks::shared()
{
    static ResultHooks hooks;
    return hooks;
}

} // namespace sda
