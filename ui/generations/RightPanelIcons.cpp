/*
 * Draws small white toolbar pictures with vector calls and hands them out as PNG bytes. A request
 * goes through getPng(), which looks in its cache and on a miss calls render(); that paints the
 * icon into a transparent image through draw() and encodes the result. The cache has no lock, so
 * calls belong on the message thread.
 */
#include "ui/generations/RightPanelIcons.h"

#include <juce_graphics/juce_graphics.h>

#include <map>

namespace RightPanelIcons
{
    namespace
    {
        // The shapes below are written for this 48-pixel canvas. Only the play frame and the stop
        // square follow size, so changing it means redrawing the rest.
        constexpr int size = 48;
        constexpr float stroke = 3.5f;

        void drawBox (juce::Graphics& g, juce::Rectangle<float> box, bool ticked)
        {
            g.drawRoundedRectangle (box, 3.0f, stroke);
            if (! ticked)
                return;

            // The tick is placed by fractions of the box. For the box at 12, 3 with size 20 x 18
            // it runs from (16.4, 12) down to (20.4, 17.04) and up to (28.4, 6.6).
            juce::Path tick;
            tick.startNewSubPath (box.getX() + box.getWidth() * 0.22f, box.getCentreY());
            tick.lineTo (box.getX() + box.getWidth() * 0.42f, box.getBottom() - box.getHeight() * 0.22f);
            tick.lineTo (box.getRight() - box.getWidth() * 0.18f, box.getY() + box.getHeight() * 0.2f);
            g.strokePath (tick, juce::PathStrokeType (stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }

        void draw (juce::Graphics& g, Icon icon)
        {
            g.setColour (juce::Colours::white);
            const auto s = (float) size;

            switch (icon)
            {
                case Icon::play:
                {
                    g.drawRoundedRectangle (4.0f, 4.0f, s - 8.0f, s - 8.0f, 8.0f, stroke);
                    juce::Path triangle;
                    triangle.addTriangle (18.0f, 14.0f, 18.0f, 34.0f, 35.0f, 24.0f);
                    g.fillPath (triangle);
                    break;
                }
                case Icon::stop:
                    g.fillRoundedRectangle (10.0f, 10.0f, s - 20.0f, s - 20.0f, 5.0f);
                    break;
                case Icon::trash:
                    g.fillRoundedRectangle (8.0f, 9.0f, 32.0f, 4.0f, 1.5f);
                    g.fillRoundedRectangle (19.0f, 4.0f, 10.0f, 5.0f, 1.5f);
                    g.drawRoundedRectangle (12.0f, 16.0f, 24.0f, 27.0f, 3.0f, stroke);
                    for (float x : { 19.0f, 24.0f, 29.0f })
                        g.drawLine (x, 21.0f, x, 38.0f, 2.5f);
                    break;
                case Icon::selectAll:
                case Icon::deselectAll:
                {
                    const auto ticked = icon == Icon::selectAll;
                    drawBox (g, { 12.0f, 3.0f, 20.0f, 18.0f }, ticked);
                    drawBox (g, { 12.0f, 26.0f, 20.0f, 18.0f }, ticked);
                    break;
                }
                case Icon::exportFiles:
                {
                    drawBox (g, { 14.0f, 3.0f, 20.0f, 17.0f }, true);
                    // The shaft stops at y 37, inside the arrow head whose tip is at 40, so its
                    // square end does not show.
                    g.drawLine (24.0f, 23.0f, 24.0f, 37.0f, stroke);
                    juce::Path head;
                    head.addTriangle (17.0f, 32.0f, 31.0f, 32.0f, 24.0f, 40.0f);
                    g.fillPath (head);
                    g.drawLine (10.0f, 44.0f, 38.0f, 44.0f, stroke);
                    break;
                }
            }
        }

        juce::MemoryBlock render (Icon icon)
        {
            juce::Image image (juce::Image::ARGB, size, size, true);
            {
                // The inner scope ends the Graphics object before the image is read, so the
                // drawing is complete when it is encoded.
                juce::Graphics g (image);
                draw (g, icon);
            }

            juce::MemoryOutputStream out;
            juce::PNGImageFormat().writeImageToStream (image, out);
            return out.getMemoryBlock();
        }
    }

    const juce::MemoryBlock& getPng (Icon icon)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        static std::map<Icon, juce::MemoryBlock> cache;

        auto found = cache.find (icon);
        if (found == cache.end())
            found = cache.emplace (icon, render (icon)).first;
        // std::map does not move its entries when others are added, so references handed out
        // earlier stay valid.
        return found->second;
    }
}
