// The one owner of the XML parser library's start and stop.
#pragma once

class XercesPlatform {
public:
    // Starts the library on the first call; calls nest.
    static void Initialize();
    // The last matching call drops every DOM adapter and stops the library.
    static void Terminate();
    static bool IsInitialized();
};
