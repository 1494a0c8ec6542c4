#pragma once

#include "EditorLayoutProbe.h"
#include "HostScratchFolder.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

class HostProcess;

/** What the real-window flows share: the host's window on its X server under Xvfb, driven with
    xdotool at the places the editor's own layout gives (see EditorLayoutProbe), photographed on
    request, and the log and MIDI reports read back. Test thread. */
namespace WindowFlow
{
    /** The window size every flow runs at, and the config.json that gives it. */
    constexpr auto windowConfig = R"({"ui": {"windowWidth": 1100, "windowHeight": 720, "separatorRatio": 0.4}})";
    bool writeConfig (const HostScratchFolder& scratch, const juce::String& json = windowConfig);

    bool isOnPath (const juce::String& program);

    /** Why a real-window flow cannot run here (no xvfb-run, no xdotool), or empty when it can. */
    juce::String whyWindowFlowsCannotRun();

    /** Why a flow under a window manager cannot run here (as above, or no openbox), or empty. */
    juce::String whyWindowManagerFlowsCannotRun();

    /** Polls `condition` every 50 ms until it holds or the time runs out; its last answer. */
    bool waitFor (const std::function<bool()>& condition, int timeoutMs);

    /** The host's window on its X server, and the means to click into it, type into it and
        photograph it. Screenshots are kept as build/test-artifacts/<prefix>-<name>.png. */
    class Window
    {
    public:
        Window (const juce::File& shotFolder, const juce::var& ready, const juce::String& artifactPrefix = "generator-flow");

        /** Clicks the middle of a control given in the editor's coordinates (`button` 1 left, 3 right).
            Each returns an empty string on success, else what went wrong. */
        juce::String click (juce::Rectangle<int> control, int button = 1) const;
        juce::String clickAt (juce::Point<int> editorPoint, int button = 1) const;

        /** Turns the mouse wheel down over a control, `notches` times (negative: up). */
        juce::String scrollDown (juce::Rectangle<int> control, int notches) const;

        /** Presses the left button at `from`, moves to `to` in steps and lets go there. */
        juce::String drag (juce::Point<int> from, juce::Point<int> to) const;

        /** Types text into whatever has the keyboard focus. */
        juce::String typeText (const juce::String& text) const;

        /** Presses a key combination in xdotool's names ("ctrl+z", "Delete", "Return"). */
        juce::String pressKey (const juce::String& keys) const;

        /** Clicks a point given in screen coordinates (another window of the plug-in). */
        juce::String clickOnScreen (juce::Point<int> screenPoint, int button = 1) const;

        /** The screen bounds of the first top-level window whose title is exactly `title`, or
            empty bounds when none is mapped. */
        juce::Rectangle<int> findWindow (const juce::String& title) const;

        /** Waits until a window of that title is mapped; its screen bounds, or empty bounds. */
        juce::Rectangle<int> waitForWindow (const juce::String& title, int timeoutMs = 15000) const;

        /** Waits until no window of that title is mapped. */
        bool waitForWindowGone (const juce::String& title, int timeoutMs = 15000) const;

        /** Like shoot, of the whole screen: the editor with the windows the plug-in opened. */
        juce::Image shootScreen (const juce::String& name) const;
        juce::Image shootScreenUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& shows,
                                      int timeoutMs = 15000) const;

        /** Runs xdotool with these arguments on the window's display. */
        juce::String xdotool (const juce::StringArray& args) const;

        /** Asks the host for a screenshot, waits for it and keeps it as an artifact; its file. */
        juce::File grab (const juce::String& name) const;

        /** Asks the host to save the plug-in's state now and waits for it; the state file, or a
            non-existent one when the host did not answer. */
        juce::File saveState (const juce::String& name) const;

        /** grab() and the image, or an invalid one. */
        juce::Image shoot (const juce::String& name) const;

        /** Shoots until the picture shows what `shows` looks for (the window follows a click on
            its own message thread, later on a loaded machine); the last shot either way. */
        juce::Image shootUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& shows,
                                int timeoutMs = 15000) const;

        const juce::String& getDisplay() const noexcept { return display; }
        const juce::String& getXauthority() const noexcept { return xauthority; }

    private:
        juce::String run (const juce::StringArray& xdotoolArgs) const;
        juce::String runForOutput (const juce::StringArray& xdotoolArgs, bool& ok) const;
        juce::String moveThen (juce::Point<int> screenPoint, const juce::StringArray& then) const;

        juce::File folder;
        juce::String prefix;
        juce::String display, xauthority;
        juce::Point<int> origin;
        mutable juce::Point<int> pointer { -1, -1 };
    };

    /** Pixels inside `area` that differ between two shots of the same window. */
    int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area);

    /** A `shootUntil` condition: more than `atLeast` pixels of `area` differ from `before`. */
    std::function<bool (const juce::Image&)> changedIn (const juce::Image& before, juce::Rectangle<int> area, int atLeast);

    juce::String describe (const EditorLayoutProbe::Layout& layout);

    /** The generator's window as a first start opens it (no settings file, so the store's own
        first-start size), on the tab `tabName`, clicked open as a user would: a short host run
        whose shot is kept as <artifactPrefix>-0-first-start.png, and where the same editor built
        here puts its controls on that tab. */
    struct FirstStart
    {
        juce::Rectangle<int> editorBounds;
        EditorLayoutProbe::Layout layout;
        juce::Image shot;
        juce::String skipReason, error;
    };
    FirstStart shootFirstStart (const juce::String& tabName, const juce::String& artifactPrefix);

    /** What keeps the page's Generate button or its count chips ("<countPrefix>1" to 8) from
        showing whole in the first start's shot (900 x 600), or empty when they all show. */
    juce::String whyMainActionIsHidden (const FirstStart& firstStart, const juce::String& countPrefix);

    /** The lines of the product's log (every host process on the data root writes into it) that contain `text`. */
    juce::StringArray logLines (const HostScratchFolder& scratch, const juce::String& text);
    bool waitForLog (const HostScratchFolder& scratch, const juce::String& text, int count = 1, int timeoutMs = 30000);

    struct NoteOn
    {
        juce::int64 sample = 0;
        int note = 0;
    };

    /** The note-ons in a host report's "midiOut", from `fromSample` on. */
    std::vector<NoteOn> noteOnsOf (const juce::var& report, juce::int64 fromSample = 0);
    juce::String describe (const std::vector<NoteOn>& notes);

    /** The note-ons in a host report's "midiOut" that no later note-off (or note-on of velocity 0)
        of the same note and channel ends. */
    std::vector<NoteOn> unreleasedNotesOf (const juce::var& report);

    /** Where in the looped phrase a run of note-ons starts, when their pitches follow it in order
        and each comes `spacingSamples` after the last (within a tolerance): else -1. */
    int phraseOffset (const std::vector<NoteOn>& played, const std::vector<int>& phrase, juce::int64 spacingSamples,
                      juce::int64 toleranceSamples);

    /** A host `--event` argument: "sample:status-note-velocity" in hex. */
    juce::String noteEvent (juce::int64 sample, int status, int note, int velocity);

    /** Starts `host` (an interact run under Xvfb) and waits for its window; the parsed ready.json,
        or a void var with `skipReason` set when no X server could start, or `error` set otherwise. */
    juce::var waitForWindow (HostProcess& host, const juce::File& shotFolder, juce::String& skipReason,
                             juce::String& error);
}
