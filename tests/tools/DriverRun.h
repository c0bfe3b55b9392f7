// Runs the command-line driver with its standard output and standard error kept apart.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace sldctest {

struct DriverRun {
    int exitStatus = -1;
    std::string output; // standard output: the report
    std::string errors; // standard error: messages and trace lines
    int type = -1;
    int state = -1;
    int error = -1;
};

inline int valueAfter(const std::string& text, const std::string& key)
{
    size_t at = text.rfind(key);
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// The arguments are passed as they are; no shell sees them. tool: the driver's executable, or,
// unquoted, a command of the shell that runs it.
inline DriverRun runDriverAt(const std::string& tool, const ScratchDir& dir, const std::vector<std::string>& arguments,
                             bool quoteTool = true)
{
    DriverRun run;
    std::string command = quoteTool ? shellQuote(tool) : tool;
    for (const std::string& argument : arguments)
        command += " " + shellQuote(argument);
    const std::string errors = dir.path() + "/driver-stderr.txt";
    command += " 2>" + shellQuote(errors);
    run.exitStatus = runCommand(command, &run.output);
    run.errors = fileExists(errors) ? readFile(errors) : std::string();
    run.type = valueAfter(run.output, "type=");
    run.state = valueAfter(run.output, "state=");
    run.error = valueAfter(run.output, "error=");
    return run;
}

inline DriverRun runDriverWith(const ScratchDir& dir, const std::vector<std::string>& arguments)
{
    return runDriverAt(SLDC_TOOL_PATH, dir, arguments);
}

} // namespace sldctest
