#pragma once

#include "engine/documents/FileLock.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The user's settings file and the preset folder.
//
// One settings file per user (~/.wenzorra/QEL-Vesk-X.xml on Linux), shared by every instance and
// every deliverable. Each instance keeps its own copy in memory; to change a value it re-reads the
// file, changes the value and writes the whole file at once, all under the settings file lock
// (FileLock, which also keeps the other deliverables in the same process out), so
// changes made by other instances meanwhile survive. The file is written whole or not at all
// (CheckedFileWriter): a write that fails leaves the old file as it was. A lock that another
// program keeps beyond FileLock's longest wait is given up on: the change then stays in memory
// and nothing is written, so a hung or paused host never freezes this one.
//
// The file is outside input (users edit it by hand, crashes truncate it), so the framework's
// reader only ever sees one that passed the document reader's guards (inspectSettingsFile), and a
// file that did not is never written over: before this object writes, it renames that file aside
// (keepUnreadableSettingsFile) and says so in the log. A file that merely could not be read at
// that moment (the host out of file descriptors, say) is neither moved nor written over: the
// values then stay in memory. Only this object's own saves write the file; the framework's
// delayed save and its save at destruction find nothing to write.
//
// Threading: built on the thread that creates the processor, used on the message thread
// afterwards; never touched by the audio thread. JUCE's properties file guards its values with its
// own lock, which the saving operations hold while they write.
class QelPropertiesBase
{
public:
    // The bank is a "programs" document of preset elements (may be null). Only its pointer is
    // kept; the bytes must outlive this object.
    QelPropertiesBase (const juce::String& applicationNameToUse,
                       const juce::String& presetFileExtensionToUse,
                       const void* factoryBankDataToUse,
                       int factoryBankSizeToUse);
    virtual ~QelPropertiesBase();

    // The preset folder, always with a trailing separator; evaluated anew on every call (see
    // findPresetDirectory). May create the folder below the settings folder.
    virtual juce::String getDefaultPresetDirectory();

    // Unpacks the factory bank into the preset folder while that folder holds no sub-folder yet,
    // or while an earlier install is unfinished (getUnfinishedInstallMarker): then only the
    // presets still missing are written. Nothing that exists is ever replaced, so a preset the
    // user removed after a complete install stays removed. Instances that start together take
    // turns under a lock on the preset folder; one that waits longer than FileLock's longest wait
    // leaves the install to the other. Called once, at the end of construction.
    virtual void createFactoryPresets();

    // Stores a value and writes the settings file at once if anything changed.
    virtual void setProperty (juce::String key, juce::String value);
    virtual juce::String getProperty (juce::String key, juce::String defaultValue);

    // Stores the editor scale, limited to 0.1 .. 6, and writes the file at once. A value that is
    // not a number is ignored.
    void setScale (float newScale);

    // The stored editor scale limited to 0.1 .. 6, or defaultScale when the key is absent. A stored
    // text such as "nan" or "inf" counts as absent, so it never reaches window sizes.
    float getScale();

    // Reads the settings file again, under the settings file lock, so that what other instances
    // and deliverables stored since (a scale, a theme) replaces this instance's copy.
    void reloadFromFile();

    // A file of the same folder that does not exist yet: the file itself, else the first free one
    // of Name_000.ext .. Name_999.ext. When all of them exist the answer is juce::File(): callers
    // must then refuse, never write to what they get back without checking.
    static juce::File getUniqueFilename (const juce::File& file);

    enum class SettingsFileState
    {
        absent,      // nothing there (a dangling link included): the defaults apply
        readable,    // a regular file of the settings form that the document reader accepts
        unreadable,  // wrong in itself: unparsable, too large, not a regular file, refused to this user
        unavailable  // could not be read now, for a reason that says nothing about the file (out of
                     // descriptors or memory, an input/output error): it is left exactly as it is
    };

    // What the settings file holds, found without blocking (a pipe or a device is never opened)
    // and without handing the framework's parser anything it could not take.
    static SettingsFileState inspectSettingsFile (const juce::File& file);

    // Renames an unreadable settings file to "<name>.unreadable-<date>-<time>" beside it (with
    // "-2", "-3" ... added while that is taken); never replaces anything. Works on files this user
    // may not read, too. Answers the kept file, or juce::File() when the file stayed where it was.
    static juce::File keepUnreadableSettingsFile (const juce::File& file);

    // base + "presets" + separator.
    static juce::String addPresetSubFolder (const juce::String& base);

    // The preset folder rule. The first that applies wins:
    //   1. <libraryFolder>/<applicationName>/presets/ whenever something exists there (a portable
    //      installation carries its presets beside the plug-in);
    //   2. the user's folder from the setting "specialPresetsDirectory" when it begins with "~" or
    //      "/", exists and is writable;
    //   3. <settingsFolder>/<applicationName>/presets/, created with its parents.
    // The answer always ends with a separator.
    static juce::String findPresetDirectory (const juce::File& libraryFolder,
                                             const juce::String& applicationName,
                                             const juce::String& specialPresetsDirectory,
                                             const juce::File& settingsFolder);

    // The path a bank entry asks for, or juce::File() when it would land outside the preset
    // folder (an absolute path, "~", or a ".." component). The bank is outside input.
    static juce::File getFactoryPresetTarget (const juce::File& presetFolder, const juce::String& relativePath);

    // The hidden, empty file that is in the preset folder while a factory install has not yet
    // written every preset. A folder of that name is not one.
    static juce::File getUnfinishedInstallMarker (const juce::File& presetFolder);

    const juce::String scaleKey { "scale" };
    const juce::String presetsDirectoryKey { "specialPresetsDirectory" };
    juce::String applicationName;
    juce::String presetFileExtension;
    juce::PropertiesFile::Options options;
    juce::ApplicationProperties appProperties;
    const void* factoryBankData = nullptr;
    int factoryBankSize = 0;
    bool presetsFolderEmpty = false;
    float defaultScale = 1.0f;

    static constexpr float minimumScale = 0.1f;
    static constexpr float maximumScale = 6.0f;

private:
    juce::PropertiesFile& settings();
    void openSettings (bool fileMayBeChanged);
    bool refreshFromFile (bool clearTheWayForWriting);
    void saveNow (bool fileMayBeWritten);
    static bool writeSettingsFile (juce::PropertiesFile& file);
    void writeValue (const juce::String& key, const juce::var& value);
    void repairPresetsDirectorySetting (bool fileMayBeWritten);
    static bool hasSubFolder (const juce::File& folder);

    // The settings folder, made with its parents when missing, as the framework's save would
    // make it: the lock file inside it has to exist before the first save. (The lock itself
    // makes no folder: the favourites lock must not rebuild a preset folder that has gone.)
    void makeSettingsFolder() const;

    // Set instead of the user settings of appProperties when an unreadable settings file could not
    // be moved aside, or the file could not be read at all when this object was built: the values
    // then live in memory only, and the file is neither read nor written.
    std::unique_ptr<juce::PropertiesFile> settingsInMemoryOnly;

    // Beside the settings file; every read and write of the file holds it. Where the lock file
    // cannot be used (a read-only settings folder) the file is read and written unguarded rather
    // than not at all. Where another program keeps it beyond the lock's longest wait (a host
    // stopped in a debugger), nothing is written and no reread replaces the values in memory.
    std::unique_ptr<FileLock> fileLock;

    JUCE_DECLARE_NON_COPYABLE (QelPropertiesBase)
};

// The settings object the processor owns.
class QelProperties : public QelPropertiesBase
{
public:
    using QelPropertiesBase::QelPropertiesBase;
    ~QelProperties() override;
};
