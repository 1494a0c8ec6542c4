/*
 * Lets a general generation row work inside the generations table. TableOwner answers the row's
 * questions and passes its requests on, reading the table's members at each call so that it holds
 * no copies that could go stale. TableGenerationRow owns that adapter through OwnerHolder and
 * hands generations and receivers down to the row. The adapter keeps a plain reference, so the
 * table must outlive its rows.
 */
#include "ui/generations/TableGenerationRow.h"

#include "ui/generations/GenerationsTable.h"

namespace
{
    /** The table seen through the row's owner interface. */
    class TableOwner : public GenerationRowOwner
    {
    public:
        explicit TableOwner (GenerationsTable& t) : table (t) {}

        GenerationManager& getGenerationManager() override { return table.manager; }
        MelvantaAudioProcessor& getProcessor() override { return table.processor; }
        SharedRegistry& getRowRegistry() override { return table.registry; }
        int getActiveRowIndex() const override { return table.activeRowIndex; }
        // Only stores the index, whereas setActiveRow() goes through the table's own method.
        void setActiveRowIndex (int index) override { table.activeRowIndex = index; }
        void setActiveRow (int rowIndex) override { table.setActiveRow (rowIndex); }
        bool isReceiverMode() const override { return table.receiverMode; }
        bool isInitialBuildDone() const override { return table.initialBuildDone; }
        void toggleRowExpanded (int rowIndex) override { table.toggleRowExpanded (rowIndex); }
        void rebuildRows (bool autoRoute) override { table.rebuildRows (autoRoute); }
        void updateReceiverUsage() override { table.updateReceiverUsage(); }
        void repaintTable() override { table.repaint(); }

        void sendToInput (const juce::MidiBuffer& midi, double sampleRate, double tempo, double loopEndSeconds) override
        {
            // The table's callbacks are optional: here and in the three methods below, a request
            // is dropped when its callback is not set.
            if (table.onSendToInput)
                table.onSendToInput (midi, sampleRate, tempo, loopEndSeconds);
        }

        void requestRegenerate (const juce::String& algorithmId, const juce::String& generationId) override
        {
            if (table.onRegenerateRequested)
                table.onRegenerateRequested (algorithmId, generationId);
        }

        void selectionPlayStarted() override
        {
            if (table.onSelectionPlayStarted)
                table.onSelectionPlayStarted();
        }

        void selectionPlayStopped() override
        {
            if (table.onSelectionPlayStopped)
                table.onSelectionPlayStopped();
        }

    private:
        GenerationsTable& table;
    };
}

tablerow::OwnerHolder::OwnerHolder (GenerationsTable& table)
    : tableOwner (std::make_unique<TableOwner> (table))
{
}

// OwnerHolder has to come before GenerationRowComponent in the class's list of bases: bases are
// built in that order, and the row base is given *tableOwner, which must exist by then.
// Destruction runs the other way, so the adapter outlives the row base.
TableGenerationRow::TableGenerationRow (GenerationsTable& t)
    : tablerow::OwnerHolder (t),
      GenerationRowComponent (*tableOwner),
      table (t)
{
}

// Only the id of g is used: the row gets the entry the manager finds for it, not the caller's
// pointer, and null when g is null. The unnamed bool is ignored.
void TableGenerationRow::setGeneration (const Generation* g, int index, bool, bool expanded)
{
    GenerationRowComponent::setGeneration (g != nullptr ? table.manager.findGeneration (g->id) : nullptr, index, expanded);
}

void TableGenerationRow::setReceiverTargets (const juce::Array<ReceiverInfo>& receivers, const juce::String& selectedUuid)
{
    // The chips get the list of receivers first, then the uuid to mark as selected.
    getReceiverChips().setTargets (receivers);
    getReceiverChips().setSelectedTarget (selectedUuid);
}

void TableGenerationRow::setUsedTargets (const std::set<juce::String>& usedUuids)
{
    getReceiverChips().setUsedTargets (usedUuids);
}
