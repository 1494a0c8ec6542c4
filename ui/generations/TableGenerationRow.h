#pragma once

#include "ui/generations/GenerationRowComponent.h"

#include <memory>
#include <set>

class GenerationsTable;

namespace tablerow
{
    /** Holds the table adapter so that it exists before the row that refers to it. */
    struct OwnerHolder
    {
        explicit OwnerHolder (GenerationsTable& table);
        std::unique_ptr<GenerationRowOwner> tableOwner;
    };
}

/** The generation row as the generations table pools it: a GenerationRowComponent whose owner is
    the table itself, with the binding calls the table makes. Message thread only.
*/
class TableGenerationRow : private tablerow::OwnerHolder,
                           public GenerationRowComponent
{
public:
    explicit TableGenerationRow (GenerationsTable& table);

    using GenerationRowComponent::setGeneration;

    /** Binds to the manager's element of that id. The row decides the flash itself (only once
        the table's first rebuild is done), so the flash argument is not needed. */
    void setGeneration (const Generation* generation, int index, bool flash, bool expanded);

    void setReceiverTargets (const juce::Array<ReceiverInfo>& receivers, const juce::String& selectedUuid);
    void setUsedTargets (const std::set<juce::String>& usedUuids);

private:
    GenerationsTable& table;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TableGenerationRow)
};
