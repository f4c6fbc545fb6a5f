#include "engine/documents/QelProperties.h"

#include "engine/documents/CheckedFileWriter.h"
#include "engine/documents/FileBytes.h"
#include "engine/documents/PresetDocument.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const char* const presetsDirectoryHintText = "enter presets directory path here (needs write permissions)!";
    const char* const presetsDirectoryDefaultText = "enter presets directory path here!";

    bool beginsLikeAnAbsolutePath (const juce::String& path)
    {
        return path.startsWithChar ('/') || path.startsWithChar ('~');
    }

    void logLeftAsItIs (const juce::File& file, const char* whatStaysInMemory)
    {
        juce::Logger::writeToLog ("QEL-Vesk-X: the settings file " + file.getFullPathName()
                                  + " could not be read just now; it is left as it is, and " + whatStaysInMemory
                                  + " kept in memory only.");
    }

    void logLockedElsewhere (const juce::File& file, const char* whatStaysInMemory)
    {
        juce::Logger::writeToLog ("QEL-Vesk-X: the settings file " + file.getFullPathName()
                                  + " is locked by another program that did not let go within "
                                  + juce::String (FileLock::longestWaitMilliseconds / 1000) + " s; it is left as it is, and "
                                  + whatStaysInMemory + " kept in memory only.");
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
        makeSettingsFolder();
        const FileLock::ScopedHold hold (*fileLock);
        if (hold.gaveUp())
            logLockedElsewhere (options.getDefaultFile(), "settings are");
        openSettings (! hold.gaveUp());
        repairPresetsDirectorySetting (! hold.gaveUp());
    }

    presetsFolderEmpty = ! hasSubFolder (juce::File (getDefaultPresetDirectory()));
    createFactoryPresets();
}

QelPropertiesBase::~QelPropertiesBase() = default;

QelProperties::~QelProperties() = default;

juce::PropertiesFile& QelPropertiesBase::settings()
{
    if (settingsInMemoryOnly != nullptr)
        return *settingsInMemoryOnly;
    return *appProperties.getUserSettings();
}

// The framework reads the file as soon as the user settings are opened, so an unreadable one is
// moved aside first. Where it cannot be moved, or where the file could not be read just now, the
// framework's copy is never written: the values live in memory only, starting from the defaults.
// The caller holds the settings file lock, or another program kept it (fileMayBeChanged false):
// a whole file is still read then (every writer renames a whole file into place), but an
// unreadable one stays where it is.
void QelPropertiesBase::openSettings (bool fileMayBeChanged)
{
    const auto file = options.getDefaultFile();
    switch (inspectSettingsFile (file))
    {
        case SettingsFileState::absent:
        case SettingsFileState::readable:
            // The framework's own read may still fail for a moment (the last descriptor taken
            // meanwhile); its empty copy must then never be saved over the file.
            if (appProperties.getUserSettings()->isValidFile())
                return;
            logLeftAsItIs (file, "settings are");
            break;
        case SettingsFileState::unreadable:
            if (fileMayBeChanged && keepUnreadableSettingsFile (file) != juce::File())
            {
                appProperties.getUserSettings();
                return;
            }
            break;
        case SettingsFileState::unavailable:
            logLeftAsItIs (file, "settings are");
            break;
    }

    settingsInMemoryOnly = std::make_unique<juce::PropertiesFile> (juce::File(), options);
}

// Brings this copy up to date with the file, if the file can be read; otherwise this copy's
// values stay as they are. When asked, an unreadable file is moved aside, so that the next save
// cannot replace it; one that could not be read just now is left as it is and not written.
// Answers whether the file may be written now. The caller holds the settings file lock.
bool QelPropertiesBase::refreshFromFile (bool clearTheWayForWriting)
{
    if (settingsInMemoryOnly != nullptr)
        return false;

    const auto file = settings().getFile();
    switch (inspectSettingsFile (file))
    {
        case SettingsFileState::absent:
            return true;
        case SettingsFileState::readable:
            if (settings().reload())
                return true;
            // Replaced between the look and the read, or the read failed for a moment: only a
            // file that is wrong in itself is moved aside.
            if (inspectSettingsFile (file) != SettingsFileState::unreadable)
                return false;
            break;
        case SettingsFileState::unreadable:
            break;
        case SettingsFileState::unavailable:
            if (clearTheWayForWriting)
                logLeftAsItIs (file, "this change is");
            return false;
    }

    return clearTheWayForWriting && keepUnreadableSettingsFile (file) != juce::File();
}

void QelPropertiesBase::saveNow (bool fileMayBeWritten)
{
    auto& file = settings();
    const juce::ScopedLock lock (file.getLock());
    if (fileMayBeWritten && file.needsToBeSaved() && ! writeSettingsFile (file))
        juce::Logger::writeToLog ("QEL-Vesk-X: the settings file " + file.getFile().getFullPathName()
                                  + " could not be written; it is left as it was, and this change is kept in memory only.");

    // Written or not, nothing is left for the framework's delayed save or its save at
    // destruction: those would write this copy over the file without looking at it first.
    file.setNeedsToBeSaved (false);
}

// The framework's XML form of the values, so that files written before and after read alike: a
// "PROPERTIES" root with one "VALUE" per key, whose value is an XML element stored as a child
// and any other text as "val". Written by the checked writer, never by the framework's save,
// which renames a temporary cut short by a full disk over the file, and after a failed rename
// deletes the file before copying the temporary in.
bool QelPropertiesBase::writeSettingsFile (juce::PropertiesFile& file)
{
    if (file.getFile() == juce::File())
        return false;

    juce::XmlElement document ("PROPERTIES");
    const auto& values = file.getAllProperties();
    for (int i = 0; i < values.size(); ++i)
    {
        auto* entry = document.createNewChildElement ("VALUE");
        entry->setAttribute ("name", values.getAllKeys()[i]);

        // Values are texts of the user's (paths, a theme): the guarded parser decides which
        // are elements, as the framework's own could hang or crash on some.
        if (auto element = PresetDocument::parseText (values.getAllValues()[i]))
            entry->addChildElement (element.release());
        else
            entry->setAttribute ("val", values.getAllValues()[i]);
    }

    const auto text = document.toString();
    return CheckedFileWriter::replace (file.getFile(), text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// Every instance and deliverable shares the file but keeps its own copy in memory: re-read the
// file before changing one value, so that what the others wrote meanwhile (a theme, a scale) is
// kept rather than overwritten by this instance's stale copy.
void QelPropertiesBase::writeValue (const juce::String& key, const juce::var& value)
{
    makeSettingsFolder();
    const FileLock::ScopedHold hold (*fileLock);
    if (hold.gaveUp())
        logLockedElsewhere (options.getDefaultFile(), "this change is");
    const auto fileMayBeWritten = ! hold.gaveUp() && refreshFromFile (true);
    settings().setValue (key, value);
    saveNow (fileMayBeWritten);
}

// After the first start the file always carries the key, with a path or with a hint that tells the
// user where to enter a folder of their own. The caller holds the settings file lock (or another
// program kept it: then nothing is written) and has just opened the settings, which moved an
// unreadable file aside.
void QelPropertiesBase::repairPresetsDirectorySetting (bool fileMayBeWritten)
{
    const auto value = settings().getValue (presetsDirectoryKey, presetsDirectoryDefaultText);
    if (beginsLikeAnAbsolutePath (value))
        return;

    settings().setValue (presetsDirectoryKey, presetsDirectoryHintText);
    saveNow (fileMayBeWritten && settingsInMemoryOnly == nullptr);
}

void QelPropertiesBase::reloadFromFile()
{
    makeSettingsFolder();
    const FileLock::ScopedHold hold (*fileLock);
    if (! hold.gaveUp())
        refreshFromFile (false);
}

//==============================================================================
QelPropertiesBase::SettingsFileState QelPropertiesBase::inspectSettingsFile (const juce::File& file)
{
    // Regular files of bounded size only. The framework's reader parses the file's bytes as they
    // are, so they must be well-formed UTF-8 themselves (its parser steps over the end of a broken
    // sequence), and the text must pass the document reader's guards, which refuse document type
    // declarations (whose entities the parser expands without limit, or reads from any path they
    // name) and every entity but the predefined ones and character references.
    juce::MemoryBlock bytes;
    switch (FileBytes::read (file, PresetDocument::maximumTextBytes, bytes))
    {
        case FileBytes::Outcome::read: break;
        case FileBytes::Outcome::missing: return SettingsFileState::absent;
        case FileBytes::Outcome::unavailable: return SettingsFileState::unavailable;
        case FileBytes::Outcome::wrongType:
        case FileBytes::Outcome::tooLarge:
        case FileBytes::Outcome::refused: return SettingsFileState::unreadable;
    }

    const auto* text = static_cast<const char*> (bytes.getData());
    if (bytes.isEmpty() || ! PresetDocument::isWellFormedUtf8 (text, bytes.getSize()))
        return SettingsFileState::unreadable;

    // A leading byte-order mark is skipped, as the framework's reader and the preset reader skip it.
    const auto document = PresetDocument::parseText (
        juce::String::createStringFromData (text, static_cast<int> (bytes.getSize())));
    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("PROPERTIES"))
        return SettingsFileState::unreadable;

    return SettingsFileState::readable;
}

juce::File QelPropertiesBase::keepUnreadableSettingsFile (const juce::File& file)
{
    const auto stem = file.getFileName() + ".unreadable-" + juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto from = file.getFullPathName();

    for (int attempt = 1; attempt <= 100; ++attempt)
    {
        const auto kept = file.getSiblingFile (attempt == 1 ? stem : stem + "-" + juce::String (attempt));
        if (CheckedFileWriter::renameWithoutReplacing (file, kept))
        {
            juce::Logger::writeToLog ("QEL-Vesk-X: the settings file " + from + " could not be read; it was kept as "
                                      + kept.getFullPathName() + ", and the default settings apply.");
            return kept;
        }
        if (errno != EEXIST)
            break;
    }

    juce::Logger::writeToLog ("QEL-Vesk-X: the settings file " + from
                              + " could not be read, nor moved aside; it is left as it is, and settings are kept in memory only.");
    return {};
}

void QelPropertiesBase::makeSettingsFolder() const
{
    options.getDefaultFile().getParentDirectory().createDirectory(); // a failure shows as an unopened lock file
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
    CheckedFileWriter::makeFolder (juce::File (inSettingsFolder)); // a failure shows later, when files are written
    return inSettingsFolder;
}

juce::String QelPropertiesBase::getDefaultPresetDirectory()
{
    const auto library = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return findPresetDirectory (library,
                                applicationName,
                                getProperty (presetsDirectoryKey, {}),
                                options.getDefaultFile().getParentDirectory());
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

namespace
{
    // Lets a later start tell an install that was cut short (a full disk, a host that gave up on
    // a slow first instance) from one the user has since pruned: it is made before the first
    // preset folder and taken away only once every preset is on disk. An empty file, so that
    // nothing of it is ever read; hidden and without the preset extension, so that no listing of
    // presets shows it. Anything but a folder of that name counts.
    const char* const unfinishedInstallMarkerName = ".factory-presets-unfinished";

    bool isUnfinishedInstallMarker (const juce::File& marker)
    {
        struct stat info {};
        return ::lstat (marker.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode);
    }

    bool markInstallUnfinished (const juce::File& marker)
    {
        const auto fd = ::open (marker.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0)
        {
            ::close (fd);
            return true;
        }
        return errno == EEXIST && isUnfinishedInstallMarker (marker); // another instance began meanwhile
    }

    bool markInstallComplete (const juce::File& marker)
    {
        return ::unlink (marker.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT;
    }

    enum class TargetState
    {
        free,
        taken,
        unknown
    };

    // Links count as taken, dangling ones too: the install never replaces anything.
    TargetState lookAt (const juce::File& target)
    {
        struct stat info {};
        if (::lstat (target.getFullPathName().toRawUTF8(), &info) == 0)
            return TargetState::taken;
        return errno == ENOENT ? TargetState::free : TargetState::unknown;
    }

    // A writer's temporary named after the target (it keeps only the start of the target's name),
    // which a writer stopped part way leaves beside it.
    bool isLeftoverTemporaryOf (const juce::File& file, const juce::File& target)
    {
        if (! CheckedFileWriter::isTemporary (file) || ! file.getFileName().endsWith (target.getFileExtension()))
            return false;

        const auto stem = file.getFileNameWithoutExtension();
        const auto start = stem.substring (1, stem.lastIndexOf ("_temp"));
        return start.isNotEmpty() && target.getFileNameWithoutExtension().startsWith (start);
    }

    // Only regular files, and only beside a preset that is still missing: a finished save has
    // no temporary left to lose.
    void removeLeftoverTemporaries (const juce::File& target)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (target.getParentDirectory(), false, "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            struct stat info {};
            if (isLeftoverTemporaryOf (file, target)
                && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
                ::unlink (file.getFullPathName().toRawUTF8());
        }
    }

    void logUnfinishedInstall (const juce::File& presetFolder, const juce::String& what)
    {
        juce::Logger::writeToLog ("QEL-Vesk-X: the factory presets could not all be installed into "
                                  + presetFolder.getFullPathName() + ": " + what);
    }
}

juce::File QelPropertiesBase::getUnfinishedInstallMarker (const juce::File& presetFolder)
{
    return presetFolder.getChildFile (unfinishedInstallMarkerName);
}

void QelPropertiesBase::createFactoryPresets()
{
    if (factoryBankData == nullptr)
        return;

    const juce::File presetFolder (getDefaultPresetDirectory());
    const auto marker = getUnfinishedInstallMarker (presetFolder);
    if (! presetsFolderEmpty && ! isUnfinishedInstallMarker (marker))
        return;

    const auto bankText = juce::String::createStringFromData (factoryBankData, factoryBankSize);
    const auto bank = juce::parseXML (bankText);
    if (bank == nullptr || ! bank->getTagName().equalsIgnoreCase ("programs"))
        return;

    // Installers into one folder take turns (a scanner and a host starting at the same moment),
    // and the one that waited decides anew: the other may have completed the install meanwhile,
    // after which the user's deletions and renames stand. Where the folder cannot be locked
    // (no flock there) they run side by side, each writing only what it finds missing.
    const auto folderLock = FileLock::onFolder (presetFolder);
    const FileLock::ScopedHold hold (folderLock);
    if (hold.gaveUp())
    {
        logUnfinishedInstall (presetFolder, "another instance is installing them; a later start completes what it leaves.");
        return;
    }

    const auto resuming = isUnfinishedInstallMarker (marker);
    if (! resuming && hasSubFolder (presetFolder))
        return;

    // Without the record, the first folder made would end every later attempt.
    if (! resuming && ! markInstallUnfinished (marker))
    {
        logUnfinishedInstall (presetFolder, "nothing can be written there (" + juce::String (std::strerror (errno)) + ").");
        return;
    }

    // A temporary beside a missing preset is one a killed installer left only while no other
    // installer can be writing it, that is while this one holds the lock.
    const auto mayRemoveTemporaries = resuming && hold.isLocked();

    juce::Array<juce::File> targets;
    for (auto* preset : bank->getChildIterator())
    {
        const auto target = getFactoryPresetTarget (presetFolder, preset->getStringAttribute ("path", "Not Saved"));
        if (target == juce::File())
            continue;
        targets.add (target);

        if (! CheckedFileWriter::makeFolder (target.getParentDirectory()) || lookAt (target) != TargetState::free)
            continue;
        if (mayRemoveTemporaries)
            removeLeftoverTemporaries (target);
        PresetDocument::writeFile (target, PresetDocument::toFileText (*preset));
    }

    // Whoever wrote them (this start, an installer beside it, the user), the install is complete
    // once every preset is there.
    int missing = 0;
    for (const auto& target : targets)
        missing += lookAt (target) == TargetState::taken ? 0 : 1;

    if (missing == 0)
    {
        if (! markInstallComplete (marker))
            logUnfinishedInstall (presetFolder, "every preset is there, but " + marker.getFullPathName()
                                                    + " could not be removed, so later starts look again.");
        return;
    }

    // An installer that could not take the lock may have removed the record meanwhile.
    markInstallUnfinished (marker);
    logUnfinishedInstall (presetFolder, juce::String (missing) + " of them could not be written; the next start writes them.");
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
