// The file analyzer as plain functions: an opaque result handle and buffers the caller
// supplies, so that a caller needs no class of the engine.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "sldcengine/AnalysisResultCodes.h"
#include "sldcengine/Export.h"

#ifdef __cplusplus
extern "C" {
#endif

// Starts the analyzer once per process; later calls do nothing. Not to run alongside
// any other function of this interface.
SLDC_ENGINE_API void InitAnalyzer(void);
SLDC_ENGINE_API void ShutdownAnalyzer(void);

// Analyses the file at a zero-terminated UTF-8 path. The handle is never 0 once the
// result could be made; it is freed with FreeAnalysisResult exactly once.
SLDC_ENGINE_API uint64_t AnalyzeFile(const char* path);
// An AnalysisResultCode; kAnalysisNoResult for the handle 0.
SLDC_ENGINE_API int32_t GetAnalysisResult(uint64_t handle);
// Both copy at most size - 1 bytes and a terminating zero byte into a buffer that is not
// null and not of size 0, and return the text's length plus 1 whatever the buffer. The
// report is there only when the code is kAnalysisReportMade; 0 otherwise and for the
// handle 0.
SLDC_ENGINE_API size_t GetAnalysisJson(uint64_t handle, char* buffer, size_t size);
SLDC_ENGINE_API size_t GetAnalysisErrorMessage(uint64_t handle, char* buffer, size_t size);
// The handle 0 is ignored.
SLDC_ENGINE_API void FreeAnalysisResult(uint64_t handle);

#ifdef __cplusplus
}
#endif
