#include "engine/documents/QelProperties.h"

#include <cmath>

namespace
{
    const char* const presetsDirectoryHintText = "enter presets directory path here (needs write permissions)!";
    const char* const presetsDirectoryDefaultText = "enter presets directory path here!";

    bool beginsLikeAnAbsolutePath (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('~');
    }
}

QelPropertiesBase::QelPropertiesBase (const juce::String& applicationNameToUse,
                                      const juce::String& presetFileExtensionToUse,
                                      const void* factoryBankDataToUse,
                                      int factoryBankSizeToUse)
    : applicationName (applicationNameToUse),
      presetFileExtension (presetFileExtensionToUse),
      factoryBankData (factoryBankDataToUse),
      factoryBankSize (factoryBankSizeToUse)
{
    options.applicationName = applicationName;
    options.filenameSuffix = "xml";
    options.folderName = ".wenzorra";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = true;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = 3000;
    options.processLock = nullptr; // JUCE's lock is per process; fileLock is taken instead
    fileLock = std::make_unique<FileLock> (FileLock::besideFile (options.getDefaultFile()));
    appProperties.setStorageParameters (options);
    {
        const FileLock::ScopedHold hold (*fileLock);
        appProperties.getUserSettings();
        repairPresetsDirectorySetting();
    }

    presetsFolderEmpty = ! hasSubFolder (juce::File (getDefaultPresetDirectory()));
    createFactoryPresets();
}

QelPropertiesBase::~QelPropertiesBase() = default;

QelProperties::~QelProperties() = default;

juce::PropertiesFile& QelPropertiesBase::settings()
{
    return *appProperties.getUserSettings();
}

void QelPropertiesBase::saveNow()
{
    auto& file = settings();
    const juce::ScopedLock lock (file.getLock());
    file.saveIfNeeded();
}

// Every instance and deliverable shares the file but keeps its own copy in memory: re-read the
// file before changing one value, so that what the others wrote meanwhile (a theme, a scale) is
// kept rather than overwritten by this instance's stale copy.
void QelPropertiesBase::writeValue (const juce::String& key, const juce::var& value)
{
    const FileLock::ScopedHold hold (*fileLock);
    auto& file = settings();
    file.reload();
    file.setValue (key, value);
    saveNow();
}

// After the first start the file always carries the key, with a path or with a hint that tells the
// user where to enter a folder of their own. The caller holds the settings file lock.
void QelPropertiesBase::repairPresetsDirectorySetting()
{
    const auto value = settings().getValue (presetsDirectoryKey, presetsDirectoryDefaultText);
    if (beginsLikeAnAbsolutePath (value))
        return;

    settings().setValue (presetsDirectoryKey, presetsDirectoryHintText);
    saveNow();
}

void QelPropertiesBase::reloadFromFile()
{
    const FileLock::ScopedHold hold (*fileLock);
    settings().reload();
}

bool QelPropertiesBase::hasSubFolder (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;

    // Direct entries only; hidden folders and links to folders count, files do not.
    const juce::RangedDirectoryIterator entries (folder, false, "*", juce::File::findDirectories);
    return entries != juce::end (entries);
}

//==============================================================================
juce::String QelPropertiesBase::findPresetDirectory (const juce::File& libraryFolder,
                                                     const juce::String& appName,
                                                     const juce::String& specialPresetsDirectory,
                                                     const juce::File& settingsFolder)
{
    const auto separator = juce::File::getSeparatorString();

    const auto portable = addPresetSubFolder (juce::File::addTrailingSeparator (libraryFolder.getFullPathName())
                                              + appName + separator);
    if (juce::File (portable).exists())
        return portable;

    if (beginsLikeAnAbsolutePath (specialPresetsDirectory))
    {
        const juce::File special (specialPresetsDirectory);
        if (special.exists() && special.hasWriteAccess())
            return juce::File::addTrailingSeparator (special.getFullPathName());
    }

    const auto inSettingsFolder = addPresetSubFolder (juce::File::addTrailingSeparator (settingsFolder.getFullPathName())
                                                      + appName + separator);
    juce::File (inSettingsFolder).createDirectory(); // a failure shows later, when files are written
    return inSettingsFolder;
}

juce::String QelPropertiesBase::getDefaultPresetDirectory()
{
    const auto library = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return findPresetDirectory (library,
                                applicationName,
                                getProperty (presetsDirectoryKey, {}),
                                settings().getFile().getParentDirectory());
}

juce::String QelPropertiesBase::addPresetSubFolder (const juce::String& base)
{
    return base + "presets" + juce::File::getSeparatorString();
}

//==============================================================================
juce::File QelPropertiesBase::getFactoryPresetTarget (const juce::File& presetFolder, const juce::String& relativePath)
{
    if (relativePath.isEmpty() || juce::File::isAbsolutePath (relativePath) || relativePath.startsWithChar ('\\'))
        return {};

    // getChildFile resolves only leading ".." components; any later one would be left to the file
    // system, which happily walks out of the preset folder. So refuse them all.
    const auto components = juce::StringArray::fromTokens (relativePath, "/\\", {});
    if (components.contains (".."))
        return {};

    const auto target = presetFolder.getChildFile (relativePath);
    if (! target.isAChildOf (presetFolder))
        return {};

    return target;
}

void QelPropertiesBase::createFactoryPresets()
{
    if (factoryBankData == nullptr)
        return;

    const juce::File presetFolder (getDefaultPresetDirectory());
    if (! presetsFolderEmpty)
        return;

    const auto bankText = juce::String::createStringFromData (factoryBankData, factoryBankSize);
    const auto bank = juce::parseXML (bankText);
    if (bank == nullptr || ! bank->getTagName().equalsIgnoreCase ("programs"))
        return;

    for (auto* preset : bank->getChildIterator())
    {
        const auto target = getFactoryPresetTarget (presetFolder, preset->getStringAttribute ("path", "Not Saved"));
        if (target == juce::File())
            continue;

        target.getParentDirectory().createDirectory();
        if (! target.exists())
            preset->writeTo (target); // through a temporary file beside the target
    }
}

//==============================================================================
void QelPropertiesBase::setProperty (juce::String key, juce::String value)
{
    writeValue (key, value);
}

juce::String QelPropertiesBase::getProperty (juce::String key, juce::String defaultValue)
{
    return settings().getValue (key, defaultValue);
}

void QelPropertiesBase::setScale (float newScale)
{
    if (std::isnan (newScale))
        return;

    newScale = juce::jmin (newScale, maximumScale);
    newScale = juce::jmax (newScale, minimumScale);
    writeValue (scaleKey, static_cast<double> (newScale));
}

float QelPropertiesBase::getScale()
{
    auto scale = settings().getDoubleValue (scaleKey, static_cast<double> (defaultScale));
    if (! std::isfinite (scale))
        scale = static_cast<double> (defaultScale);
    return static_cast<float> (juce::jlimit (static_cast<double> (minimumScale), static_cast<double> (maximumScale), scale));
}

//==============================================================================
juce::File QelPropertiesBase::getUniqueFilename (const juce::File& file)
{
    if (! file.exists())
        return file;

    const auto folder = file.getParentDirectory();
    const auto name = file.getFileNameWithoutExtension();
    const auto extension = file.getFileExtension();

    for (int i = 0; i < 1000; ++i)
    {
        const auto candidate = folder.getChildFile (name + "_" + juce::String (i).paddedLeft ('0', 3) + extension);
        if (! candidate.exists())
            return candidate;
    }

    return {};
}
