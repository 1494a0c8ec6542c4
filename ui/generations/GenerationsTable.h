#pragma once

#include "generator/GenerationManager.h"
#include "generator/MelvantaAudioProcessor.h"
#include "ui/generations/GenerationMidiExport.h"
#include "ui/generations/GenerationsTableHeader.h"
#include "ui/generations/ReceiverChips.h"
#include "ui/generations/TableGenerationRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

class SharedRegistry;

/** The row component the table pools: constructible from the table, with setGeneration
    (generation, index, flash, expanded), refreshPlaybackState, setReceiverTargets,
    setUsedTargets and a public generationId. */
using GenerationsTableRow = TableGenerationRow;

/** One group header and how many rows follow it. */
struct GenerationGroup
{
    juce::String key;
    juce::String title;            // receiver grouping only
    juce::Rectangle<int> bounds;   // (0, top, content width, 32)
    int count = 0;
    std::vector<ReceiverChipEntry> chips;   // receiver mode only; content coordinates, 24 x 24
    juce::String selectedKey;
};

/** The scrolling list of generations in the right half of the generator's window: one pooled row
    per visible generation of the history, under a fixed column header, optionally grouped by
    source or by receiver under collapsible group headers, with automatic routing in receiver mode.
    It also plays the checked generations together, exports them into a folder and drags them out
    to the host.

    It follows the history as a GenerationManager::Listener and rebuilds its rows after every
    change. Message thread only; the processor's playing id is read as a copy under its lock, and
    streams reach the audio thread only through armStreams or startParallelPlayback.
*/
class GenerationsTable : public juce::Component,
                         public GenerationManager::Listener,
                         public juce::DragAndDropContainer
{
public:
    GenerationsTable (GenerationManager& manager, MelvantaAudioProcessor& processor);
    ~GenerationsTable() override;

    std::function<void (const juce::String& algorithmId, const juce::String& generationId)> onRegenerateRequested;
    std::function<void (const juce::MidiBuffer&, double sampleRate, double tempo, double lengthSeconds)> onSendToInput;
    std::function<void()> onSelectionPlayStarted;
    std::function<void()> onSelectionPlayStopped;

    /** Tells the user that an export left files unwritten; by default an asynchronous alert. */
    std::function<void (const juce::String& message)> onExportProblem;

    GenerationManager& manager;
    MelvantaAudioProcessor& processor;

    /** The receiver registry the table lists receivers and looks up slots in (the processor's). */
    SharedRegistry& registry;

    //==============================================================================
    void rebuildRows (bool autoRoute);
    void buildGroups();
    juce::String groupKeyFor (const Generation* generation) const;
    static juce::String algorithmGroupName (const juce::String& key);

    void setGroupingMode (int mode);
    void toggleGroupCollapsed (const juce::String& key);
    void toggleRowExpanded (int rowIndex);

    /** Scrolls the first shown row of these generations into view, unless it is wholly in view. */
    void bringFirstIntoView (const juce::StringArray& generationIds);
    void setFavoritesOnly (bool on);
    void setReceiverMode (bool on);
    void setActiveRow (int index);
    void setActiveRowById (const juce::String& id);

    Generation* getVisibleGeneration (int n);
    const Generation* getVisibleGeneration (int n) const;
    int getVisibleCount() const;

    void updateReceiverUsage();
    void refreshRowReceivers();
    void repaintRows();

    //==============================================================================
    // Checked generations

    /** Plays every checked generation together, each looped to the longest one's window, on its
        own target; armed for the next aligned point with DAW-Sync, else started at once. */
    void PlaySelected();

    /** Asks for a folder, then exports into it. */
    void chooseExportFolder();
    void exportSelectedToFolder (const juce::FileChooser& chooser);

    /** Writes the checked generations into the folder under unique safe names (replacing the
        files of an earlier export of the same selection), remembers the folder, and tells the user
        through onExportProblem which files could not be written. */
    GenerationMidiExport::ExportReport exportSelectedTo (const juce::File& folder);

    /** Writes the checked generations into a new temporary folder as 01_name.mid, 02_... and
        starts an external drag of the files written; returns them (empty: no drag). */
    juce::Array<juce::File> dragSelectedToHost();

    /** The streams, common tempo and window PlaySelected hands the processor. */
    struct SelectionPlan
    {
        std::vector<ParallelStream> streams;
        double tempo = 120.0;
        double windowSeconds = 0.0;
        int numGenerations = 0;
    };
    SelectionPlan planSelectionPlayback (const juce::Array<Generation*>& selected) const;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;

    void paintGroupHeader (juce::Graphics& g);
    void onGroupChipClicked (const juce::MouseEvent& event);

    // GenerationManager::Listener
    void generationChanged (const Generation& generation) override;
    void generationsAdded (const juce::Array<Generation>& added) override;
    void generationsRestored (const juce::Array<Generation>& restored) override;
    void generationRemoved (const juce::String& id) override;
    void favoriteChanged (const juce::String& id, bool isFavorite) override;

    /** The viewed component: parent of the rows, painter and click target of the group headers. */
    class ContentComponent : public juce::Component
    {
    public:
        explicit ContentComponent (GenerationsTable& owner) : table (&owner) {}
        void paint (juce::Graphics& g) override { table->paintGroupHeader (g); }
        void mouseDown (const juce::MouseEvent& event) override { table->onGroupChipClicked (event); }

    private:
        GenerationsTable* table;
    };

    static constexpr int headerHeight = 28;
    static constexpr int rowHeight = 45;
    static constexpr int expandedRowHeight = 245;
    static constexpr int groupHeaderHeight = 32;

    GenerationsTableHeader header;
    juce::Viewport viewport;
    ContentComponent content { *this };
    juce::OwnedArray<GenerationsTableRow> rows;
    int activeRowIndex = -1;
    std::set<int> expandedRows;
    bool favoritesOnly = false;
    bool initialBuildDone = false;
    bool receiverMode = false;
    int groupingMode = 0;
    std::set<juce::String> collapsedGroups;
    std::vector<GenerationGroup> groups;

private:
    void autoAssignTargets();
    void bindRows();
    void armPlayingGenerationOnNewTarget (const juce::Array<Generation*>& candidates, int slot);
    int rowHeightFor (int index) const;
    int slotForTarget (const juce::String& uuid) const;
    juce::String receiverTitleFor (const GenerationGroup& group, const std::vector<int>& members,
                                   const juce::Array<ReceiverInfo>& receivers);

    std::unique_ptr<juce::FileChooser> exportChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationsTable)
};
