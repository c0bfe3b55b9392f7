// Runs the outside pngquant program on one PNG file as a child process.
#pragma once

#include <memory>
#include <string>

// One way of optimising a PNG file into another; returns an exit code (0 success,
// 100 internal error, anything else the program's own exit status).
class PNGOptimizerInvocation {
public:
    virtual ~PNGOptimizerInvocation() = default;
    virtual int optimizePNGAtPath(const std::string& inputPath, const std::string& outputPath) = 0;
    virtual int optimizePNGAtPath(const std::string& inputPath, const std::string& outputPath, bool skipIfLarger) = 0;
};

class PNGQuantInvocation : public PNGOptimizerInvocation {
public:
    static const int kInternalError = 100;

    // The program beside the running executable, else the system one; empty when
    // neither is an executable file.
    static std::string pngQuantExecutablePath();
    // Replaces the lookup with a fixed path (an empty path restores the lookup); for tests.
    static void setExecutablePathOverride(const std::string& path);
    // The lookup itself: "pngquant" in the given folder, else the given system program.
    static std::string findExecutable(const std::string& ownFolder, const std::string& systemProgram);

    int optimizePNGAtPath(const std::string& inputPath, const std::string& outputPath) override;
    int optimizePNGAtPath(const std::string& inputPath, const std::string& outputPath, bool skipIfLarger) override;
};

class PNGOptimizerInvocationFactory {
public:
    static std::unique_ptr<PNGOptimizerInvocation> pngOptimizerInvocation();
};
