#pragma once

#include "HostScratchFolder.h"
#include "ReceiverHostSupport.h"
#include "generator/MelvantaAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

/** Where the generator's controls sit in its window, found by building the same editor in this
    process (same code, same settings, same window size) and walking its children. The window a
    host opens holds the plug-in's own copy of JUCE, which nothing outside the bundle can walk, so
    the tests that click into it take the positions from here and check the sizes agree.

    Controls are named by what they are: "tab:Pro", "card:shrinkexpand", "button:Generate",
    "table" (the generations table), "page:Easy", "chip:Melody" (a chip of a chip row), and the
    chips and sliders of pages that name their selectors ("chip:bassType:Melodic",
    "slider:noteLength"), "count:3" (the AI and Pro pages' count chips), "editor:prompt" and
    "combo:Kick" (text fields and combo boxes by their component names),
    "row:generation_01.mid" and its ".play" area (each row by its file name), the dividers
    "separator:panels" and "separator:roll", or by their
    component id when they carry one ("chordfit.melody.useRecording", "count.2"). Bounds are in
    the editor's coordinates, clipped to what the scrolling parents show; hidden controls are left
    out. Test thread (JUCE's message thread). */
namespace EditorLayoutProbe
{
    using Layout = std::map<juce::String, juce::Rectangle<int>>;

    /** The named, visible controls under `editor`, in its coordinates (see nameOf). */
    Layout walkEditor (juce::Component& editor);

    /** The name a control goes by in a Layout, or empty for one that is not named. */
    juce::String nameOf (juce::Component& component);

    /** The first child (depth first) of type `Type` that `matches`, or nullptr. */
    template <typename Type>
    Type* findChild (juce::Component& parent, const std::function<bool (Type&)>& matches)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* typed = dynamic_cast<Type*> (child); typed != nullptr && matches (*typed))
                return typed;
            if (auto* found = findChild<Type> (*child, matches))
                return found;
        }
        return nullptr;
    }

    /** The effect or instrument processor and its real editor, built in this process with the
        data root pointed at a scratch folder and a fresh settings store (dropped again when this
        goes), as every probe needs. `editor` is null when the processor made none. */
    struct EditorSession
    {
        explicit EditorSession (const HostScratchFolder& scratch, PluginVariant variant = PluginVariant::effect);
        ~EditorSession();

        std::unique_ptr<ReceiverHostSupport::ScopedHostDataRoot> root;
        std::unique_ptr<MelvantaAudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    /** Switches the editor's tabbed component to `tabName`; false when there is no such tab. */
    bool showTab (juce::Component& editor, const juce::String& tabName);

    struct Result
    {
        juce::Rectangle<int> editorBounds;
        Layout initial;                      // as the window opens
        Layout onTab;                        // after switching to the tab asked for
        Layout withCard;                     // after selecting the card asked for on that tab
        juce::Rectangle<int> pageViewport;   // the tab's scrolling page, where a wheel scrolls it
        Layout scrolledDown;                 // with that page scrolled to its end (where Generate sits)
        Layout withRow;                      // with one generation in the table: "row", "row.play", "row.delete",
                                             // and the right panel's "toggle:receiver"
        Layout withReceiver;                 // one receiver registered and routing on: the row's chips
                                             // "row.chip.0" (Master) and "row.chip.1" (the receiver)
        juce::String error;                  // empty when every step found its control
    };

    /** Builds the effect variant's editor with the data root pointed at `scratch`, then steps
        through the tab and the card as a user would, then scrolls the page to its end, and records
        the layout after each step; then it adds one generation to see where its row sits; last it
        registers one receiver in the scratch's registry and switches routing on, as the toggle
        does, to see where the row's routing chips sit. */
    Result probe (const HostScratchFolder& scratch, const juce::String& tabName, const juce::String& cardId);

    /** Adds every visible generation row under `editor`, named by its generation's display type:
        "row:<type>" with its "row:<type>.play", ".select" and ".details" areas and, while it is
        expanded and offers it, ".regenerate". */
    void addRows (juce::Component& editor, Layout& layout);

    struct BandResult
    {
        juce::Rectangle<int> editorBounds;
        Layout initial;                      // as the window opens
        Layout onTab;                        // on the "Band" tab, with the right panel's "toggle:receiver"
        juce::Rectangle<int> pageViewport;   // the tab's scrolling page
        Layout scrolledDown;                 // with that page scrolled to its end (where Generate sits)
        Layout withTracks;                   // the band's tracks in the table, routing on (see addRows)
        Layout expanded;                     // with the row of `expandType` expanded
        juce::String error;
    };

    /** The Band tab's places: switches to it, then adds one generation per display type in
        `trackTypes` (in that order, as one batch, as a band run does) with `receiverNames`
        registered and routing on, and last expands the row of `expandType`. */
    BandResult probeBand (const HostScratchFolder& scratch, const juce::StringArray& receiverNames,
                          const juce::StringArray& trackTypes, const juce::String& expandType);
}
