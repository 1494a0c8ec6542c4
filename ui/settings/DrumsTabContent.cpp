/*
 * Lets the user pick a note per drum instrument and keeps the choice in the settings. The combos
 * hold the working state: loadMapping fills them, getSelectedNotes reads them, and saveMapping
 * stores what they show. Reset and import first select notes silently and then save once, whereas
 * a change by the user saves through onChange. Import and export pick a file in a chooser whose
 * callback may run after the tab is gone, so they reach the tab through a SafePointer.
 */
#include "ui/settings/DrumsTabContent.h"

#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "platform/FileIO.h"
#include "platform/ProductFolders.h"
#include "ui/settings/SettingsDialogs.h"

namespace
{
    // loadMapping and saveMapping must use the same group and the instrument names as keys, or
    // stored notes would not be found again.
    const juce::String mappingGroup ("drumMapping");

    juce::File existingFolderOr (const juce::String& path, const juce::File& fallback)
    {
        // The absolute-path test comes first because juce::File expects a full path and asserts on
        // a relative one in debug builds.
        if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).isDirectory())
            return juce::File (path);
        return fallback;
    }
}

DrumsTabContent::DrumsTabContent()
{
    titleLabel.setText ("Drum Mapping for 'Song' generation", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    addAndMakeVisible (titleLabel);

    descriptionLabel.setText ("Set MIDI notes for each drum instrument. Use Import/Export to share mappings.",
                              juce::dontSendNotification);
    descriptionLabel.setFont (juce::Font (11.0f));
    descriptionLabel.setColour (juce::Label::textColourId, juce::Colour (0xff808080));
    addAndMakeVisible (descriptionLabel);

    for (int i = 0; i < numDrumInstruments; ++i)
    {
        auto& label = instrumentLabels[(size_t) i];
        label.setText (drumInstruments[i].name, juce::dontSendNotification);
        label.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
        addAndMakeVisible (label);

        auto& combo = combos[(size_t) i];
        combo.setName (drumInstruments[i].name);
        // The item id is the note number itself, so "C1  (36)" has id 36 and no lookup is needed.
        // This works because ids must not be 0 and the lowest note is 24.
        for (int note = DrumMappingFile::lowestNote; note <= DrumMappingFile::highestNote; ++note)
            combo.addItem (DrumMappingFile::noteName (note) + "  (" + juce::String (note) + ")", note);
        // A change to one combo stores the whole mapping, not just that instrument.
        combo.onChange = [this] { saveMapping(); };
        addAndMakeVisible (combo);
    }

    for (auto* button : { &importButton, &exportButton, &resetButton })
    {
        button->setLookAndFeel (&lookAndFeel);
        addAndMakeVisible (button);
    }
    importButton.onClick = [this] { importMapping(); };
    exportButton.onClick = [this] { exportMapping(); };
    resetButton.onClick = [this] { resetToGeneralMidi(); };

    // Comes after the combos are filled, since selecting an id that has no item would leave a
    // combo blank.
    loadMapping();
}

DrumsTabContent::~DrumsTabContent()
{
    // JUCE requires that no component still refers to a look-and-feel when it is destroyed.
    for (auto* button : { &importButton, &exportButton, &resetButton })
        button->setLookAndFeel (nullptr);
}

DrumMappingFile::Notes DrumsTabContent::getSelectedNotes() const
{
    DrumMappingFile::Notes notes {};
    for (int i = 0; i < numDrumInstruments; ++i)
    {
        const auto id = combos[(size_t) i].getSelectedId();
        // An id of 0 means that nothing is selected; the table's own note then stands in, so the
        // result has a usable note for each instrument.
        notes[(size_t) i] = id > 0 ? id : drumInstruments[i].note;
    }
    return notes;
}

void DrumsTabContent::selectNotes (const DrumMappingFile::Notes& notes)
{
    // Sent without notification, otherwise each combo would trigger saveMapping while the others
    // still show old notes. Callers that want the notes stored must save afterwards.
    for (int i = 0; i < numDrumInstruments; ++i)
        combos[(size_t) i].setSelectedId (notes[(size_t) i], juce::dontSendNotification);
}

void DrumsTabContent::loadMapping()
{
    auto& settings = SettingsManager::getInstance();
    DrumMappingFile::Notes notes {};
    for (int i = 0; i < numDrumInstruments; ++i)
    {
        const auto stored = settings.getAlgorithmInt (mappingGroup, drumInstruments[i].name, drumInstruments[i].note);
        // A stored value outside 24..83 has no combo item, so the default is shown instead. The
        // setting itself stays as it is until the next save.
        notes[(size_t) i] = DrumMappingFile::isValidNote (stored) ? stored : drumInstruments[i].note;
    }
    selectNotes (notes);
}

void DrumsTabContent::saveMapping()
{
    auto& settings = SettingsManager::getInstance();
    // A combo without a selection is passed over, which leaves its stored note untouched.
    for (int i = 0; i < numDrumInstruments; ++i)
        if (const auto id = combos[(size_t) i].getSelectedId(); id > 0)
            settings.setAlgorithmInt (mappingGroup, drumInstruments[i].name, id);
    settings.save();
}

void DrumsTabContent::resetToGeneralMidi()
{
    // The selection has to come first, because saveMapping stores what the combos show.
    selectNotes (DrumMappingFile::generalMidiNotes());
    saveMapping();
}

bool DrumsTabContent::writeMappingFile (const juce::File& file)
{
    // Exports what the combos show. The result is false when the file could not be replaced, and
    // reporting that is left to the caller.
    const auto text = DrumMappingFile::write (getSelectedNotes());
    return platform::replaceFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

void DrumsTabContent::exportMapping()
{
    auto& settings = SettingsManager::getInstance();
    // Starts in the folder of the last export if it still exists, otherwise on the desktop.
    const auto folder = existingFolderOr (settings.getLastExportFolder ({}), platform::getDesktopFolder());

    juce::Component::SafePointer<DrumsTabContent> safe (this);
    SettingsDialogs::chooseFile ("Export Drum Mapping", folder.getChildFile ("Melvanta_DrumMapping.csv"), "*.csv",
                                 SettingsDialogs::ChooserMode::saveFile,
                                 [safe] (const juce::File& chosen) {
        // The pointer is null once the tab has been deleted, and an empty File means that the user
        // cancelled; both end quietly.
        auto* self = safe.getComponent();
        if (self == nullptr || chosen == juce::File())
            return;

        if (! self->writeMappingFile (chosen))
        {
            PluginLogger::getInstance().info ("DrumMapping: Export failed, could not write "
                                              + chosen.getFullPathName());
            SettingsDialogs::showAlert (juce::MessageBoxIconType::WarningIcon, "Export Failed",
                                        "The drum mapping could not be written to\n"
                                            + chosen.getFullPathName(),
                                        self);
            return;
        }

        // Reached only after a successful write, so a folder that could not be written to is not
        // remembered. The settings are fetched afresh because the lambda captures only `safe`.
        auto& s = SettingsManager::getInstance();
        s.setLastExportFolder (chosen.getParentDirectory().getFullPathName());
        s.save();
        PluginLogger::getInstance().debug ("DrumMapping: Exported to " + chosen.getFileName());
    });
}

void DrumsTabContent::importMapping()
{
    auto& settings = SettingsManager::getInstance();
    const auto folder = existingFolderOr (settings.getLastMidiImportFolder ({}), platform::getDesktopFolder());

    juce::Component::SafePointer<DrumsTabContent> safe (this);
    SettingsDialogs::chooseFile ("Import Drum Mapping", folder, "*.csv", SettingsDialogs::ChooserMode::openFile,
                                 [safe] (const juce::File& chosen) {
        // existsAsFile is false for the empty File of a cancelled dialog, so that case needs no
        // test of its own.
        if (auto* self = safe.getComponent(); self != nullptr && chosen.existsAsFile())
            self->readMappingFile (chosen);
    });
}

// Applies a mapping file and returns the number of accepted rows, or 0 after an alert. Two rows
// for the same instrument count as 2, and the later note wins.
int DrumsTabContent::readMappingFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    platform::readWholeFile (file, bytes);   // a file that cannot be read reads as empty
    // The current selection is the base, so a file with a single row changes one instrument and
    // leaves the others alone.
    const auto result = DrumMappingFile::readBytes (bytes, getSelectedNotes());
    auto& logger = PluginLogger::getInstance();

    // Logged before the count is checked, so the reasons are on record even when the import fails
    // as a whole.
    for (const auto& why : result.skipped)
        logger.info ("DrumMapping: Skipped " + file.getFileName() + " " + why);

    // Returns before anything is selected or stored, so a file without a usable row leaves the
    // mapping as it was.
    if (result.count == 0)
    {
        logger.debug ("DrumMapping: No valid mappings found in " + file.getFileName());
        SettingsDialogs::showAlert (juce::MessageBoxIconType::WarningIcon, "Import Failed",
                                    "No valid drum mappings found in file.", this);
        return 0;
    }

    selectNotes (result.notes);
    saveMapping();
    auto& settings = SettingsManager::getInstance();
    settings.setLastMidiImportFolder (file.getParentDirectory().getFullPathName());
    // saveMapping has already saved the notes; this second save is for the folder set just above.
    settings.save();
    logger.debug ("DrumMapping: Imported " + juce::String (result.count) + " instruments from " + file.getFileName());
    return result.count;
}

void DrumsTabContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff242424));
}

void DrumsTabContent::resized()
{
    auto area = getLocalBounds().reduced (16);
    titleLabel.setBounds (area.removeFromTop (20));
    descriptionLabel.setBounds (area.removeFromTop (16));
    area.removeFromTop (8);

    for (int i = 0; i < numDrumInstruments; ++i)
    {
        // Each row takes 32 pixels plus a gap of 2. The title block ends at 60, so row i starts at
        // 60 + 34 * i, which puts row 3 at 162.
        auto row = area.removeFromTop (32);
        area.removeFromTop (2);
        instrumentLabels[(size_t) i].setBounds (row.removeFromLeft (110));
        row.removeFromLeft (8);
        // The combo is 26 high at the top of its 32-pixel row, while the label uses the full
        // height.
        combos[(size_t) i].setBounds (row.withHeight (26));
    }

    area.removeFromTop (8);
    auto buttons = area.removeFromTop (28);
    importButton.setBounds (buttons.removeFromLeft (70));
    buttons.removeFromLeft (8);
    exportButton.setBounds (buttons.removeFromLeft (70));
    // Taken from the right edge, which sets reset apart from import and export on the left.
    resetButton.setBounds (buttons.removeFromRight (100));
}
