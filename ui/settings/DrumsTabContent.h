#pragma once

#include "ui/common/MelvantaLookAndFeel.h"
#include "ui/settings/DrumMappingFile.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

/** The settings window's "Drums" tab: the MIDI note of each of the nine drum instruments that
    the band arranger's drum track plays (settings "algorithms" → "drumMapping" → instrument
    name), Reset to GM, and the mapping's CSV export and import.

    The settings store is the truth: the tab reads it once and writes all nine rows, then saves,
    on every change. An import applies all its readable rows at once or none; an export that
    cannot be written says so and remembers nothing. Message thread only.
*/
class DrumsTabContent : public juce::Component
{
public:
    DrumsTabContent();
    ~DrumsTabContent() override;

    void loadMapping();
    void saveMapping();
    void resetToGeneralMidi();

    void exportMapping();
    /** Writes the combos' notes to `file` (through a temporary file beside it); false when it could not. */
    bool writeMappingFile (const juce::File& file);

    void importMapping();
    /** Applies the file's readable rows; the number of rows taken. */
    int readMappingFile (const juce::File& file);

    void paint (juce::Graphics&) override;
    void resized() override;

    // For tests.
    juce::ComboBox& getCombo (int row) noexcept { return combos[(size_t) row]; }
    juce::TextButton& getImportButton() noexcept { return importButton; }
    juce::TextButton& getExportButton() noexcept { return exportButton; }
    juce::TextButton& getResetButton() noexcept { return resetButton; }
    DrumMappingFile::Notes getSelectedNotes() const;

private:
    void selectNotes (const DrumMappingFile::Notes& notes);

    juce::Label titleLabel, descriptionLabel;
    std::array<juce::Label, (size_t) numDrumInstruments> instrumentLabels;
    std::array<juce::ComboBox, (size_t) numDrumInstruments> combos;
    juce::TextButton importButton { "Import" }, exportButton { "Export" }, resetButton { "Reset to GM" };
    MelvantaLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrumsTabContent)
};
