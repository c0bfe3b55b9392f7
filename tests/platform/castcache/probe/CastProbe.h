// A shared library of the memo's tests: its casts are made in its own code, as the XML parser's
// are, and so reach the C++ runtime's entry point through the dynamic loader.
#pragma once

extern "C" {
// The address this library's calls of the runtime's dynamic_cast entry point are bound to.
void* castProbeEntryPoint();
// Makes a set of casts across classes of this library; the number of wrong answers.
int castProbeWrongAnswers();
}
