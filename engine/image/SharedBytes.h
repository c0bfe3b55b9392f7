// A byte buffer shared between copies of a picture (ICC profiles, marker segments).
#pragma once

#include <memory>
#include <vector>

typedef std::shared_ptr<const std::vector<unsigned char>> SharedBytes;
