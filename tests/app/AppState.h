// Shared state of the application side under test: scratch user folders and helpers.
#pragma once

#include <string>

#include "ScratchHome.h"
#include "TestSupport.h"

namespace sldctest {

// Empties the scratch configuration and data folders and reloads the shared stores from them.
void resetAppState();
// Runs a python3 script; its output (stdout and stderr) and exit status.
std::string python(const std::string& script, int* status = nullptr);

} // namespace sldctest

namespace sldctest {
// A python string literal of a path (scratch paths hold no quotes or backslashes).
inline std::string pyString(const std::string& text)
{
    return "'" + text + "'";
}
} // namespace sldctest

#include <QString>
#include <QStringList>
#include <ostream>
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
