#pragma once

#include "engine/plugin/PluginProcessor.h"
#include "presets/PresetFolderFixture.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <map>

// Readable failure messages for themes.
namespace juce
{
    inline void PrintTo (const Array<Colour>& a, std::ostream* os)
    {
        *os << "{ ";
        for (const auto& c : a)
            *os << c.toString() << " ";
        *os << "}";
    }
} // namespace juce

// Every file below the folder, hidden ones included, with its bytes: what a failed or interrupted
// write must leave as it was.
inline std::map<juce::String, juce::MemoryBlock> everyFileBelow (const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
    {
        juce::MemoryBlock bytes;
        entry.getFile().loadFileAsData (bytes);
        files[entry.getFile().getRelativePathFrom (folder)] = bytes;
    }
    return files;
}

// A processor over a fresh HOME whose preset folder is a folder the test fills itself (the
// factory presets stay in the default folder, out of the way).
class PresetFolderFixture : public ::testing::Test
{
protected:
    TempHome home;
    QelAudioProcessor processor;
    juce::File root;

    PresetFolderFixture()
    {
        root = home.path().getChildFile ("MyPresets");
        root.createDirectory();
        processor.properties->setProperty ("specialPresetsDirectory", root.getFullPathName());
    }

    void SetUp() override { ASSERT_EQ (juce::File (processor.getDefaultPresetDirectory()), root); }

    // Creates a preset file (relative to the preset folder) whose parameter "drive" is `drive`.
    juce::File addPreset (const juce::String& relativePath, float drive = 0.25f)
    {
        auto file = root.getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<QEL-Vesk-X version=\"5\" drive=\"" +
                              juce::String (drive) + "\"/>\r\n");
        return file;
    }

    juce::File addFolder (const juce::String& relativePath)
    {
        auto folder = root.getChildFile (relativePath);
        folder.createDirectory();
        return folder;
    }

    // A symbolic link at relativePath that points at target.
    void addLink (const juce::String& relativePath, const juce::File& target)
    {
        ASSERT_TRUE (target.createSymbolicLink (root.getChildFile (relativePath), true));
    }

    // The path relative to the preset folder, with "/" separators; "" for an empty path.
    juce::String relative (const juce::String& fullPath) const
    {
        return fullPath.isEmpty() ? juce::String() : juce::File (fullPath).getRelativePathFrom (root);
    }

    juce::String currentRelative() { return relative (processor.getProgramFullPath()); }
};

// Presses and releases a component with the mouse, as a user would.
struct Mouse
{
    static juce::MouseEvent eventFor (juce::Component& c)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                                 c.getLocalBounds().getCentre().toFloat(), {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c,
                                 juce::Time::getCurrentTime(), c.getLocalBounds().getCentre().toFloat(),
                                 juce::Time::getCurrentTime(), 1, false);
    }

    static void press (juce::Component& c) { c.mouseDown (eventFor (c)); }
    static void release (juce::Component& c) { c.mouseUp (eventFor (c)); }

    static void click (juce::Component& c)
    {
        press (c);
        release (c);
    }
};

// Runs the message loop a little, for the text editor's change messages, which come
// asynchronously.
inline void deliverPendingMessages() { juce::MessageManager::getInstance()->runDispatchLoopUntil (30); }
