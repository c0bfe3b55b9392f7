// Writes small compound files for tests, straight through libgsf, and reads their streams back.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace sldctest {

// Each entry is a stream name at the root (or "storage/stream", one storage per entry) and its
// bytes; false when libgsf refuses.
bool writeCompoundFile(const std::string& path, const std::vector<std::pair<std::string, std::string>>& streams);
// The bytes of a root stream of a compound file; empty when it is missing.
std::string readCompoundStream(const std::string& path, const std::string& name);

} // namespace sldctest
