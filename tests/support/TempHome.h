#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME at a fresh empty folder for the fixture's lifetime and restores it afterwards.
// The processor reads and writes the user's settings file and preset folder below HOME.
class TempHome
{
public:
    TempHome()
    {
        if (const char* previous = std::getenv ("HOME"))
        {
            hadHome = true;
            oldHome = previous;
        }
        folder = juce::File::createTempFile ("qel-home");
        folder.createDirectory();
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TempHome()
    {
        if (hadHome)
            ::setenv ("HOME", oldHome.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
        folder.deleteRecursively();
    }

    const juce::File& path() const { return folder; }

private:
    juce::File folder;
    juce::String oldHome;
    bool hadHome = false;

    JUCE_DECLARE_NON_COPYABLE (TempHome)
};
