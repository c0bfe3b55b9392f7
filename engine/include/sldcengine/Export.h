// Marks what the engine library exports; everything else in it is hidden.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
#define SLDC_ENGINE_API __attribute__((visibility("default")))
#else
#define SLDC_ENGINE_API
#endif
