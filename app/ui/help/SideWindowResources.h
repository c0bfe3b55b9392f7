// The bundled symbols and texts of the side windows. A static library drops resource data
// nobody names, so every window calls this before it loads a symbol.
#pragma once

namespace sda {
void ensureSideWindowResources();
}
