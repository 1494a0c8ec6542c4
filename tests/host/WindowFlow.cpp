/*
 * Operates the editor in a real host window on an X display and reads back what came of it.
 * waitForWindow waits for the host's ready.json, from which a Window takes the display and the
 * screen origin for its xdotool commands. Pictures and states are requested by creating a file in
 * a shared folder and waiting until the host removes it. Input actions answer with an error text
 * that is empty on success. Further helpers compare pixels, search the log and pick notes out of
 * the host's report, and shootFirstStart joins most of these steps into one flow.
 */
#include "WindowFlow.h"

#include "BuiltBundles.h"
#include "HostProcess.h"

#include <iostream>
#include <map>
#include <thread>

namespace WindowFlow
{
    // The folder is created first, since the text cannot be written into a folder that does not
    // exist. An existing config is replaced as a whole, and the text is not checked for being
    // valid JSON.
    bool writeConfig (const HostScratchFolder& scratch, const juce::String& json)
    {
        const auto config = scratch.getDataRoot().getChildFile ("Melvanta/config.json");
        return config.getParentDirectory().createDirectory() && config.replaceWithText (json);
    }

    // Goes by the exit code of "which", which is 0 only when the program was found. A "which" that
    // does not start or does not end within 5 seconds counts as not found.
    bool isOnPath (const juce::String& program)
    {
        juce::ChildProcess which;
        return which.start (juce::StringArray { "which", program }) && which.waitForProcessToFinish (5000)
               && which.getExitCode() == 0;
    }

    // An empty answer means the flows can run; otherwise it names the first missing program, for
    // use as a skip message.
    juce::String whyWindowFlowsCannotRun()
    {
        if (! HostProcess::isXvfbAvailable())
            return "xvfb-run is not installed";
        if (! isOnPath ("xdotool"))
            return "xdotool is not installed (scripts/install-deps.sh installs it)";
        return {};
    }

    // Asks for everything a plain window flow needs before it looks for the window manager, so the
    // more basic gap is reported first.
    juce::String whyWindowManagerFlowsCannotRun()
    {
        if (auto why = whyWindowFlowsCannotRun(); why.isNotEmpty())
            return why;
        if (! isOnPath ("openbox"))
            return "openbox is not installed (scripts/install-deps.sh installs it)";
        return {};
    }

    // Polls about every 50 ms and returns at the first true answer. The condition runs on the
    // calling thread, so a slow one can carry the wait past the timeout. Conditions may store what
    // they found, as waitForWindow does with its bounds.
    bool waitFor (const std::function<bool()>& condition, int timeoutMs)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (juce::Time::getMillisecondCounter() < end)
        {
            if (condition())
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        // One last look after the deadline catches what became true during the final sleep. It
        // also means that a timeout of 0 still asks once.
        return condition();
    }

    // Takes the parsed ready.json. The origin is the window's position on the screen, which is
    // added to every editor point before xdotool sees it. A missing xauthority entry reads as an
    // empty string, and the variable is then left out of the commands.
    Window::Window (const juce::File& shotFolder, const juce::var& ready, const juce::String& artifactPrefix)
        : folder (shotFolder),
          prefix (artifactPrefix),
          display (ready["display"].toString()),
          xauthority (ready["xauthority"].toString()),
          origin ((int) ready["window"]["x"], (int) ready["window"]["y"])
    {
    }

    juce::String Window::run (const juce::StringArray& xdotoolArgs) const
    {
        juce::ChildProcess process;
        // Going through env sets the variables for this one child, so the test's own environment
        // and display stay as they are.
        juce::StringArray args { "env", "DISPLAY=" + display };
        if (xauthority.isNotEmpty())
            args.add ("XAUTHORITY=" + xauthority);
        args.add ("xdotool");
        args.addArray (xdotoolArgs);

        if (! process.start (args))
            return "xdotool did not start";
        // Reading lasts until xdotool closes its output, so the exit code is asked for only after
        // the command has done its work.
        const auto output = process.readAllProcessOutput();
        if (process.getExitCode() != 0)
            return "xdotool failed: " + output;
        return {};
    }

    juce::String Window::xdotool (const juce::StringArray& args) const { return run (args); }

    // Like run, but hands back the text, with ok telling whether it can be used. When the command
    // fails, the output may still hold something, so callers have to look at ok rather than at the
    // text.
    juce::String Window::runForOutput (const juce::StringArray& xdotoolArgs, bool& ok) const
    {
        juce::ChildProcess process;
        juce::StringArray args { "env", "DISPLAY=" + display };
        if (xauthority.isNotEmpty())
            args.add ("XAUTHORITY=" + xauthority);
        args.add ("xdotool");
        args.addArray (xdotoolArgs);
        // Only standard output is captured: warnings on the error stream would otherwise be read
        // as window ids or geometry.
        ok = process.start (args, juce::ChildProcess::wantStdOut);
        if (! ok)
            return {};
        const auto output = process.readAllProcessOutput();
        ok = process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
        return output;
    }

    // Takes a point on the screen and adds no origin, which suits windows other than the editor,
    // such as one located by findWindow.
    juce::String Window::clickOnScreen (juce::Point<int> screenPoint, int button) const
    {
        return moveThen (screenPoint, { "click", juce::String (button) });
    }

    // Returns the screen bounds of the first visible window with this title, or an empty rectangle
    // when there is none. The anchors demand the whole title, so "Save" does not match "Save as".
    // The title is read as a regular expression, so special characters keep their meaning.
    juce::Rectangle<int> Window::findWindow (const juce::String& title) const
    {
        bool ok = false;
        const auto ids = juce::StringArray::fromLines (runForOutput ({ "search", "--onlyvisible", "--name", "^" + title + "$" }, ok));
        for (const auto& id : ids)
        {
            if (id.trim().isEmpty())
                continue;
            const auto shell = runForOutput ({ "getwindowgeometry", "--shell", id.trim() }, ok);
            // A window can close between the search and this question; the next id may still
            // answer.
            if (! ok)
                continue;
            juce::StringPairArray values;
            // The answer has one pair a line: "WIDTH=900" is stored as 900 under WIDTH.
            for (const auto& line : juce::StringArray::fromLines (shell))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
            const juce::Rectangle<int> bounds (values["X"].getIntValue(), values["Y"].getIntValue(),
                                               values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue());
            // A value that did not arrive reads as 0, which makes the bounds empty and moves the
            // search on to the next id.
            if (! bounds.isEmpty())
                return bounds;
        }
        return {};
    }

    juce::Rectangle<int> Window::waitForWindow (const juce::String& title, int timeoutMs) const
    {
        juce::Rectangle<int> bounds;
        // The condition stores each result, so after a timeout the bounds are those of the last
        // search, which are empty.
        waitFor ([&] { return ! (bounds = findWindow (title)).isEmpty(); }, timeoutMs);
        return bounds;
    }

    bool Window::waitForWindowGone (const juce::String& title, int timeoutMs) const
    {
        return waitFor ([&] { return findWindow (title).isEmpty(); }, timeoutMs);
    }

    // Differs from shoot only in the "screen-" in the request's name, which also keeps the two
    // kinds of picture in separate files. A failed grab gives an invalid image.
    juce::Image Window::shootScreen (const juce::String& name) const
    {
        return juce::ImageFileFormat::loadFrom (grab ("screen-" + name));
    }

    namespace
    {
        // Shoots until a picture satisfies the predicate. After a timeout it returns the newest
        // valid picture although that one did not satisfy it, or an invalid image if no grab
        // succeeded, so a caller has to check the result again.
        juce::Image shootUntilShown (const std::function<juce::Image()>& shootOnce, const std::function<bool (const juce::Image&)>& shows,
                                     int timeoutMs)
        {
            const auto start = juce::Time::getMillisecondCounter();
            const auto end = start + (juce::uint32) timeoutMs;
            juce::Image lastValid;
            int shots = 0, unanswered = 0;
            for (;;)
            {
                // On a loaded machine a grab can fail or time out; keep asking and answer with the
                // newest picture there was.
                auto image = shootOnce();
                ++shots;
                if (image.isValid())
                {
                    if (shows (image))
                        return image;
                    lastValid = image;
                }
                else
                {
                    ++unanswered;
                }
                // The time is checked only after a shot, so there is at least one, and a slow grab
                // can end well after the timeout.
                if (juce::Time::getMillisecondCounter() > end)
                {
                    std::cerr << "the window did not show it after " << (juce::Time::getMillisecondCounter() - start) << " ms: "
                              << shots << " shots, " << unanswered << " not answered by the host" << std::endl;
                    return lastValid;
                }
                std::this_thread::sleep_for (std::chrono::milliseconds (200));
            }
        }
    }

    juce::Image Window::shootScreenUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& shows,
                                          int timeoutMs) const
    {
        return shootUntilShown ([&] { return shootScreen (name); }, shows, timeoutMs);
    }

    // Clicks, scrolls and drags all pass through here, which keeps the remembered pointer position
    // in step with the real one. The move and the action are chained in a single xdotool call,
    // with a pause of 0.1 s between them so that the window can react to the pointer first. The
    // point is in screen coordinates.
    juce::String Window::moveThen (juce::Point<int> at, const juce::StringArray& then) const
    {
        // A move to where the pointer already is makes "--sync" wait about 15 s for a motion
        // that never comes: a second click on the same control ("Undo?") only clicks.
        juce::StringArray args;
        if (at != pointer)
            args.addArray ({ "mousemove", "--sync", juce::String (at.x), juce::String (at.y), "sleep", "0.1" });
        args.addArray (then);
        pointer = at;
        return run (args);
    }

    // With the window at (100, 50), editor point (20, 30) is clicked at (120, 80) on the screen.
    juce::String Window::clickAt (juce::Point<int> editorPoint, int button) const
    {
        return moveThen (origin + editorPoint, { "click", juce::String (button) });
    }

    juce::String Window::click (juce::Rectangle<int> control, int button) const
    {
        return clickAt (control.getCentre(), button);
    }

    juce::String Window::scrollDown (juce::Rectangle<int> control, int notches) const
    {
        // X reports the wheel as buttons: 5 is a notch down, 4 a notch up. So -3 notches become
        // three clicks of button 4.
        const auto wheel = notches >= 0 ? "5" : "4";
        return moveThen (origin + control.getCentre(),
                         { "click", "--repeat", juce::String (std::abs (notches)), "--delay", "30", wheel });
    }

    // Presses at the start, travels in eight short steps and releases at the end, so the window
    // receives motion in between instead of a single jump.
    juce::String Window::drag (juce::Point<int> from, juce::Point<int> to) const
    {
        juce::StringArray args { "mousedown", "1", "sleep", "0.1" };
        const auto start = origin + from, end = origin + to;
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
        {
            // Multiplying before dividing keeps the integer steps even and lands the last one
            // exactly on the end: over 100 pixels the first step is at 12, the fourth at 50 and
            // the eighth at 100.
            const auto at = start + (end - start) * i / steps;
            args.addArray ({ "mousemove", juce::String (at.x), juce::String (at.y), "sleep", "0.05" });
        }
        args.addArray ({ "sleep", "0.1", "mouseup", "1" });
        const auto result = moveThen (start, args);
        // moveThen noted the start, but the drag left the pointer at the end. Without this a
        // following click on the start would skip its move and hit the wrong place.
        pointer = end;
        return result;
    }

    // The keys go to whatever has the keyboard focus, so the field has to be focused first, for
    // example by a click.
    juce::String Window::typeText (const juce::String& text) const
    {
        return run ({ "type", "--delay", "40", text });
    }

    juce::String Window::pressKey (const juce::String& keys) const
    {
        return run ({ "key", "--delay", "40", keys });
    }

    // Asks the host for a picture through the file system: an empty request file is the question,
    // its removal the answer. After 10 seconds without an answer it returns an empty File, which
    // loads as an invalid image.
    juce::File Window::grab (const juce::String& name) const
    {
        const auto request = folder.getChildFile (name + ".request");
        const auto png = folder.getChildFile (name + ".png");
        // A grab the host could not make leaves the last picture of this name behind: it must not
        // pass for a new one.
        png.deleteFile();
        request.create();
        if (! waitFor ([&] { return ! request.exists(); }, 10000))
            return {};

        const juce::File artifacts (MELVANTA_TEST_ARTIFACT_DIR);
        artifacts.createDirectory();
        // The copy outlives the shared folder and carries the prefix, so flows that use the same
        // picture names do not overwrite each other's artifacts. Callers get the picture in the
        // shared folder, not the copy.
        png.copyFileTo (artifacts.getChildFile (prefix + "-" + name + ".png"));
        return png;
    }

    // Uses the same request and removal as grab. The path is returned even when the host did not
    // answer in time, so callers have to check that the file exists; the old one is deleted first
    // so that it cannot pass for the new state.
    juce::File Window::saveState (const juce::String& name) const
    {
        const auto request = folder.getChildFile (name + ".staterequest");
        const auto state = folder.getChildFile (name + ".state");
        state.deleteFile();
        request.create();
        waitFor ([&] { return ! request.exists(); }, 10000);
        return state;
    }

    juce::Image Window::shoot (const juce::String& name) const
    {
        return juce::ImageFileFormat::loadFrom (grab (name));
    }

    juce::Image Window::shootUntil (const juce::String& name, const std::function<bool (const juce::Image&)>& shows,
                                    int timeoutMs) const
    {
        return shootUntilShown ([&] { return shoot (name); }, shows, timeoutMs);
    }

    // Counts pixels that differ at all, however slightly. The area is clipped to both pictures, so
    // one that is invalid or lies outside gives 0, which reads as "nothing changed".
    int countChangedPixels (const juce::Image& before, const juce::Image& after, juce::Rectangle<int> area)
    {
        area = area.getIntersection (before.getBounds()).getIntersection (after.getBounds());
        int changed = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                    ++changed;
        return changed;
    }

    std::function<bool (const juce::Image&)> changedIn (const juce::Image& before, juce::Rectangle<int> area, int atLeast)
    {
        // Everything is captured by value, because the predicate can be kept and called after the
        // arguments are gone. The comparison is strict: with 1000 it takes 1001 changed pixels.
        return [before, area, atLeast] (const juce::Image& now) { return countChangedPixels (before, now, area) > atLeast; };
    }

    juce::String describe (const EditorLayoutProbe::Layout& layout)
    {
        juce::String text;
        for (const auto& [name, area] : layout)
            text << name << " " << area.toString() << "\n";
        return text;
    }

    // Measures the controls in an editor inside this process, then opens the host's window and
    // clicks the tab at the place measured. A failure leaves its text in error, a machine without
    // an X server in skipReason, and the shot is then not taken.
    FirstStart shootFirstStart (const juce::String& tabName, const juce::String& artifactPrefix)
    {
        FirstStart result;
        // Two folders, so that nothing the probe's editor writes can turn the host's first start
        // into a second one.
        HostScratchFolder scratch, probeScratch;
        {
            // The block ends the probe's session before the host starts; only the bounds and the
            // layout are carried out of it.
            EditorLayoutProbe::EditorSession session (probeScratch);
            // The tab has to be shown before the walk, so that the layout holds the controls of
            // that page.
            if (session.editor == nullptr || ! EditorLayoutProbe::showTab (*session.editor, tabName))
            {
                result.error = "the probe's editor has no tab " + tabName;
                return result;
            }
            result.editorBounds = session.editor->getLocalBounds();
            result.layout = EditorLayoutProbe::walkEditor (*session.editor);
        }
        // Declared after its scratch folder and therefore destroyed before it.
        HostProcess host (scratch, HostProcess::Display::xvfb);
        const auto shots = scratch / "shots";
        // 12 s at 48000 samples a second in blocks of 512 make 12 * 48000 / 512 = 1125 blocks.
        if (! host.start ({ "interact", getBundle (BuiltBundle::master).getFullPathName(), shots.getFullPathName(),
                            "--blocks", juce::String ((int) (12.0 * 48000.0 / 512.0)), "--sample-rate", "48000",
                            "--block-size", "512" }))
        {
            result.error = "the host did not start";
            return result;
        }
        const auto ready = waitForWindow (host, shots, result.skipReason, result.error);
        if (result.skipReason.isNotEmpty() || result.error.isNotEmpty())
            return result;
        // The probe's rectangles are used as click targets in the host's window, which only works
        // when both editors have the same size.
        if ((int) ready["window"]["width"] != result.editorBounds.getWidth()
            || (int) ready["window"]["height"] != result.editorBounds.getHeight())
        {
            result.error = "the host's window is " + ready["window"]["width"].toString() + "x"
                           + ready["window"]["height"].toString() + ", the probe's " + result.editorBounds.toString();
            return result;
        }

        Window window (shots, ready, artifactPrefix);
        const auto tab = result.layout.find ("tab:" + tabName);
        if (tab == result.layout.end())
        {
            result.error = "no tab button " + tabName + " in\n" + describe (result.layout);
            return result;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1000));   // the first frame
        // The picture to compare with has to be taken before the click. If this grab fails, no
        // change can be counted and the wait below runs to its timeout for tabs other than Easy.
        const auto before = window.shoot ("0-first-start-opened");
        if (const auto clicked = window.click (tab->second); clicked.isNotEmpty())
        {
            result.error = clicked;
            return result;
        }
        // The Easy tab is open at a first start already; another tab changes the page.
        result.shot = window.shootUntil ("0-first-start", [&] (const juce::Image& now) {
            return tabName == "Easy" || countChangedPixels (before, now, result.editorBounds) > 1000;
        });
        host.finish (60000);
        return result;
    }

    // Returns the first reason found, or an empty string when the button and all eight count chips
    // are in view. It does not look at skipReason, so a caller has to deal with that before it
    // asks.
    juce::String whyMainActionIsHidden (const FirstStart& firstStart, const juce::String& countPrefix)
    {
        if (firstStart.error.isNotEmpty())
            return firstStart.error;
        if (firstStart.editorBounds != juce::Rectangle<int> (0, 0, 900, 600))
            return "a first start opened the window at " + firstStart.editorBounds.toString();

        const auto& layout = firstStart.layout;
        const auto generate = layout.find ("button:Generate");
        if (generate == layout.end())
            return "no Generate button in view:\n" + describe (layout);
        // The probe clips to what the page's view shows: a whole button is 40 high.
        if (generate->second.getHeight() != 40)
            return "Generate is cut to " + generate->second.toString();

        // Most of the button's area is its blue in the real window's shot.
        int blue = 0;
        const auto& shot = firstStart.shot;
        // Clipping keeps the pixel reads inside the shot. Without a valid shot the area is empty,
        // and the test below then reports the button as not shown.
        const auto area = generate->second.getIntersection ({ shot.getWidth(), shot.getHeight() });
        // A pixel counts when its blue exceeds its red by more than 40, so white lettering and
        // grey background, where the two are equal, do not.
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (const auto c = shot.getPixelAt (x, y); c.getBlue() > c.getRed() + 40)
                    ++blue;
        // More than half must be blue: a button of 100 by 40 has 4000 pixels and needs at least
        // 2001. The rest leaves room for the label.
        if (blue * 2 <= area.getWidth() * area.getHeight())
            return "the shot does not show the Generate button at " + area.toString();

        // A chip that is partly scrolled out of view is clipped and so lower than the first one. A
        // missing first chip fails at once, at k = 1.
        const auto first = layout.find (countPrefix + "1");
        for (int k = 1; k <= 8; ++k)
        {
            const auto chip = layout.find (countPrefix + juce::String (k));
            if (first == layout.end() || chip == layout.end() || chip->second.getHeight() != first->second.getHeight())
                return "the count chip " + juce::String (k) + " is not whole in view:\n" + describe (layout);
        }
        return {};
    }

    // Reads the whole log again at each call and returns the matching lines in the order they were
    // written. The match is case-sensitive.
    juce::StringArray logLines (const HostScratchFolder& scratch, const juce::String& text)
    {
        juce::StringArray found;
        for (const auto& line : juce::StringArray::fromLines (scratch.getLogFile().loadFileAsString()))
            if (line.contains (text))
                found.add (line);
        return found;
    }

    // The count covers the log from its beginning, not from this call: to wait for a second
    // occurrence, pass 2.
    bool waitForLog (const HostScratchFolder& scratch, const juce::String& text, int count, int timeoutMs)
    {
        return waitFor ([&] { return logLines (scratch, text).size() >= count; }, timeoutMs);
    }

    // Collects the note-ons at or after fromSample, in the report's order. A report without a
    // midiOut array gives an empty list.
    std::vector<NoteOn> noteOnsOf (const juce::var& report, juce::int64 fromSample)
    {
        std::vector<NoteOn> found;
        if (auto* events = report["midiOut"].getArray())
        {
            for (const auto& event : *events)
            {
                juce::MemoryBlock bytes;
                bytes.loadFromHexString (event["bytes"].toString());
                const juce::MidiMessage message (bytes.getData(), (int) bytes.getSize());
                // isNoteOn is false for a note-on with velocity 0, which MIDI treats as a
                // note-off.
                if (message.isNoteOn() && (juce::int64) event["sample"] >= fromSample)
                    found.push_back ({ (juce::int64) event["sample"], message.getNoteNumber() });
            }
        }
        return found;
    }

    // Plays the report through and returns the note-ons that nothing ended. A note-off ends the
    // oldest open note-on of its channel and pitch: note-ons at 0 and 100 with one note-off leave
    // the one at 100. All-notes-off and all-sound-off end whatever their channel holds.
    std::vector<NoteOn> unreleasedNotesOf (const juce::var& report)
    {
        std::map<std::pair<int, int>, std::vector<NoteOn>> held;   // (channel, note) -> note-ons not yet ended
        if (auto* events = report["midiOut"].getArray())
        {
            for (const auto& event : *events)
            {
                juce::MemoryBlock bytes;
                bytes.loadFromHexString (event["bytes"].toString());
                const juce::MidiMessage message (bytes.getData(), (int) bytes.getSize());
                const auto key = std::make_pair (message.getChannel(), message.getNoteNumber());
                if (message.isNoteOn())
                    held[key].push_back ({ (juce::int64) event["sample"], message.getNoteNumber() });
                else if (message.isNoteOff() && ! held[key].empty())
                    held[key].erase (held[key].begin());
                else if (message.isAllNotesOff() || message.isAllSoundOff())
                    for (auto& [k, ons] : held)
                        if (k.first == message.getChannel())
                            ons.clear();
            }
        }

        std::vector<NoteOn> unreleased;
        // The map orders the result by channel and then by note, so it is not sorted by time
        // across pitches.
        for (const auto& [key, ons] : held)
            unreleased.insert (unreleased.end(), ons.begin(), ons.end());
        return unreleased;
    }

    // Notes 60 at sample 100 and 64 at 2000 read "100:60 2000:64 ".
    juce::String describe (const std::vector<NoteOn>& notes)
    {
        juce::String text;
        for (const auto& n : notes)
            text << n.sample << ":" << n.note << " ";
        return text;
    }

    // Finds where in a repeating phrase the played notes begin. With the phrase 60, 64, 67, the
    // notes 64, 67, 60 give 1, because the index wraps at the end. The smallest fitting offset
    // wins, and -1 means that none fits. An empty phrase gives -1; no played notes fit any other
    // phrase at 0.
    int phraseOffset (const std::vector<NoteOn>& played, const std::vector<int>& phrase, juce::int64 spacingSamples,
                      juce::int64 toleranceSamples)
    {
        for (int offset = 0; offset < (int) phrase.size(); ++offset)
        {
            bool follows = true;
            for (size_t j = 0; j < played.size() && follows; ++j)
            {
                follows = played[j].note == phrase[(size_t) (offset + (int) j) % phrase.size()];
                // Each gap is measured from the note before, not from the first one. With a
                // spacing of 12000 and a tolerance of 50, gaps from 11950 to 12050 pass, and small
                // deviations can add up over the phrase.
                if (j > 0)
                    follows = follows && std::abs (played[j].sample - played[j - 1].sample - spacingSamples) <= toleranceSamples;
            }
            if (follows)
                return offset;
        }
        return -1;
    }

    // Builds the text for an --event switch: sample 100, status 0x90, note 60 and velocity 100
    // give "100:903c64". Note and velocity are padded to two digits, so note 5 becomes "05"; a
    // MIDI status byte is at least 0x80 and has two already.
    juce::String noteEvent (juce::int64 sample, int status, int note, int velocity)
    {
        return juce::String (sample) + ":" + juce::String::toHexString (status) + juce::String::toHexString (note).paddedLeft ('0', 2)
               + juce::String::toHexString (velocity).paddedLeft ('0', 2);
    }

    // Waits up to 30 seconds for the host to report its window. If the file does not appear,
    // either skipReason or error is filled, so callers must look at both before they use the
    // result.
    juce::var waitForWindow (HostProcess& host, const juce::File& shotFolder, juce::String& skipReason, juce::String& error)
    {
        const auto readyFile = shotFolder.getChildFile ("ready.json");
        if (! waitFor ([&] { return readyFile.existsAsFile(); }, 30000))
        {
            // The host has to be finished first, because its error output tells a machine without
            // an X server, which is a reason to skip, from a real failure.
            const auto outcome = host.finish();
            if (outcome.err.contains ("Xvfb failed to start") || outcome.err.contains ("none was found"))
                skipReason = "no X server could start here:\n" + outcome.err;
            else
                error = "the window never came up: " + outcome.describe();
            return {};
        }
        // The host writes the file in one go, but a poll can still land between create and write.
        juce::var ready;
        // Half-written text does not parse to an object, so the poll reads the file again. The
        // last parse stays in ready for the check below.
        waitFor ([&] { ready = juce::JSON::parse (readyFile); return ready.isObject(); }, 5000);
        if (! ready.isObject())
            error = "ready.json is not readable: " + readyFile.loadFileAsString();
        return ready;
    }
}
