/*
 * Supplies the table that fixes each column's x position and width, and paints the titles in a
 * strip with a one pixel line along its bottom. paint asks getColumns again on each call with the
 * current showReceiverColumn, so a change of that flag needs a repaint, and the rows have to use
 * the same flag to stay aligned.
 */
#include "ui/generations/GenerationsTableHeader.h"

std::vector<GenerationsTableHeader::Column> GenerationsTableHeader::getColumns (bool withReceiverColumn)
{
    const auto start = getColumnStart (withReceiverColumn);
    const auto centred = juce::Justification::centred;
    const auto left = juce::Justification::centredLeft;

    std::vector<Column> columns { { "Sel", 20, 28, centred } };

    if (withReceiverColumn)
        columns.push_back ({ "Receiver", 49, 68, left });

    // Columns from here on are offsets from start, so showing "Receiver" shifts them together by
    // 76 px: "Del" sits at 49 + 195 = 244 without it and at 125 + 195 = 320 with it.
    columns.push_back ({ "Play", start, 28, centred });
    columns.push_back ({ "Drag", start + 31, 35, centred });
    columns.push_back ({ "Preview", start + 69, 120, left });
    columns.push_back ({ "Del", start + 195, 28, centred });
    columns.push_back ({ "Fav", start + 226, 28, centred });
    columns.push_back ({ "Generation", start + 262, 200, left });
    return columns;
}

GenerationsTableHeader::GenerationsTableHeader()
{
    setInterceptsMouseClicks (false, false);
}

void GenerationsTableHeader::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff282828));

    g.setColour (juce::Colour (0xffe0e0e0));
    g.setFont (juce::Font (11.0f, juce::Font::plain));

    for (const auto& column : getColumns (showReceiverColumn))
        g.drawText (column.title, column.x, 0, column.width, getHeight(), column.justification, true);

    if (getWidth() > 0)
    {
        g.setColour (juce::Colour (0xff444444));
        g.fillRect (0, getHeight() - 1, getWidth(), 1);
    }
}
