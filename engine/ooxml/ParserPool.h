// Parsers kept between parts: making one costs more than parsing most small parts.
#pragma once

#include <memory>

#include "ooxml/DOMAdapter.h"

class ParserPool {
public:
    // A parser holding no document, from the pool or new.
    static std::unique_ptr<adapter::XercesDOMParser> take();
    // Takes back a parser whose documents are released; beyond the pool's size it is deleted.
    static void give(std::unique_ptr<adapter::XercesDOMParser> parser);
    // Deletes the kept parsers; called before the parser library stops.
    static void clear();
};
