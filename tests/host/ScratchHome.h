#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

// Points HOME at a fresh empty folder while a test runs: the plug-in keeps its settings file and
// preset folder below HOME. The same as tests/support/TempHome.h, without JUCE, which the raw
// hosts must not link.
class ScratchHome
{
public:
    ScratchHome()
    {
        if (const char* previous = std::getenv ("HOME"))
            oldHome = previous;
        char pattern[] = "/tmp/qel-host-home-XXXXXX";
        if (::mkdtemp (pattern) != nullptr)
            folder = pattern;
        ::setenv ("HOME", folder.c_str(), 1);
    }

    ~ScratchHome()
    {
        if (oldHome.empty())
            ::unsetenv ("HOME");
        else
            ::setenv ("HOME", oldHome.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all (folder, ignored);
    }

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

private:
    std::string folder, oldHome;
};
