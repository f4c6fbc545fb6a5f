#pragma once

#include "engine/documents/PresetDocument.h"
#include "presets/browser/QelPresetListBox.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <map>

// Writes a preset file below the folder (folders created) holding the given root attributes.
inline juce::File writePresetFile (const juce::File& folder, const juce::String& relativePath,
                                   const std::map<juce::String, juce::String>& attributes = {})
{
    const auto file = folder.getChildFile (relativePath);
    file.getParentDirectory().createDirectory();
    juce::XmlElement element (PresetDocument::tagName);
    element.setAttribute ("version", 5);
    for (const auto& [name, value] : attributes)
        element.setAttribute (name, value);
    EXPECT_TRUE (PresetDocument::writeFile (file, PresetDocument::toFileText (element)));
    return file;
}

// A fresh preset folder for one test, deleted afterwards.
class PresetFolder
{
public:
    PresetFolder()
    {
        root = juce::File::createTempFile ("qel-presets");
        root.createDirectory();
    }

    ~PresetFolder() { root.deleteRecursively(); }

    // Writes a preset file (folders created) holding the given root attributes.
    juce::File write (const juce::String& relativePath, const std::map<juce::String, juce::String>& attributes = {}) const
    {
        return writePresetFile (root, relativePath, attributes);
    }

    juce::String path() const { return juce::File::addTrailingSeparator (root.getFullPathName()); }

    // Every file below the folder, relative, sorted; shows at a glance what a command did on disk.
    juce::StringArray listing() const
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
            names.add (entry.getFile().getRelativePathFrom (root));
        names.sort (false);
        return names;
    }

    juce::File root;
};

// Runs the message loop until the condition holds. The bound only keeps a broken build from
// hanging the suite; no test depends on how long anything takes.
template <typename Condition>
bool runMessageLoopUntil (Condition condition, int maximumMilliseconds = 30000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) maximumMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

// Scans the folder with the list box and waits for the results to be taken over.
inline bool scanAndWait (QelPresetListBox& list, const juce::File& root)
{
    list.loaded = false;
    juce::Array<juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.qelvesk", juce::File::findFiles))
        files.add (entry.getFile());
    juce::File::NaturalFileComparator comparator { false };
    files.sort (comparator);
    list.loadList (files);
    return runMessageLoopUntil ([&list] { return list.loaded; });
}

inline const PresetData* findByName (const juce::Array<PresetData>& list, const juce::String& name)
{
    for (const auto& record : list)
        if (record.name == name)
            return &record;
    return nullptr;
}

namespace juce
{
    inline void PrintTo (const String& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
    inline void PrintTo (const StringArray& texts, std::ostream* os)
    {
        *os << "{ ";
        for (const auto& text : texts)
            *os << '"' << text.toStdString() << "\" ";
        *os << "}";
    }
}
