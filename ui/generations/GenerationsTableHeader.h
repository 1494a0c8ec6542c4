#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The fixed strip of column titles above the generation rows. The rows place their check box,
    routing chips, play button, drag handle, thumbnail, delete and favourite buttons and title under
    these columns, so getColumns is the one place their x positions come from.

    Paints only; takes no mouse input. Message thread.
*/
class GenerationsTableHeader : public juce::Component
{
public:
    struct Column
    {
        juce::String title;
        int x = 0;
        int width = 0;
        juce::Justification justification = juce::Justification::centred;
    };

    /** Where "Play" starts: after the Receiver column when it is shown. */
    static int getColumnStart (bool withReceiverColumn) noexcept { return withReceiverColumn ? 125 : 49; }

    /** The columns left to right; "Receiver" only when withReceiverColumn. */
    static std::vector<Column> getColumns (bool withReceiverColumn);

    GenerationsTableHeader();

    bool showReceiverColumn = false;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerationsTableHeader)
};
