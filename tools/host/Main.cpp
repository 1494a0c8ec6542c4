// melvanta-host: loads one VST3 bundle through JUCE's VST3 hosting code and reports, as JSON on
// stdout, what a DAW would see: its identity, the bus layouts it takes, and what it makes of a run
// of blocks. Errors go to stderr with a non-zero exit code (1 for a failure, 2 for a bad command
// line). Single-threaded: the main thread is the message thread and, during a run, the audio thread.

#include "EditorScreenshot.h"
#include "EmbeddedViewWaker.h"
#include "HostCommandLine.h"
#include "JsonReport.h"
#include "MidiTransfer.h"
#include "PluginBundle.h"
#include "PluginSession.h"
#include "X11ErrorTolerance.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace
{
    constexpr int exitFailure = 1;
    constexpr int exitUsage = 2;

    /** A failure that ends the command with a message on stderr. */
    struct HostError
    {
        juce::String message;
    };

    // Turns a failed Result into the exception main() catches, so the commands read as straight
    // sequences and their locals are unwound on the way out.
    void check (const juce::Result& result)
    {
        if (result.failed())
            throw HostError { result.getErrorMessage() };
    }

    // Throws when the bundle cannot be opened. Callers declare the bundle before the instance or
    // session made from it, so that it is destroyed after them.
    std::unique_ptr<PluginBundle> openBundle (const HostOptions& options)
    {
        auto bundle = std::make_unique<PluginBundle>();
        check (bundle->open (options.bundle));
        return bundle;
    }

    // Never returns null: a failure becomes a HostError that carries the bundle's own error text,
    // so callers dereference the result without a test.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (PluginBundle& bundle, const HostOptions& options)
    {
        juce::String error;
        auto instance = bundle.createInstance (options.sampleRate, options.blockSizeSamples, error);
        if (instance == nullptr)
            throw HostError { "cannot create an instance of " + bundle.getDescription().name + ": " + error };
        return instance;
    }

    // Sets no layout, loads no state and runs no block, so the report shows the instance as
    // createInstance() left it.
    void runInfo (const HostOptions& options)
    {
        auto bundle = openBundle (options);
        auto instance = createInstance (*bundle, options);

        auto report = JsonReport::describePlugin (bundle->getDescription(), *instance);
        // describePlugin() returns a var that holds an object, so getDynamicObject() is not null
        // here. The count belongs to the bundle, which describePlugin() does not see.
        report.getDynamicObject()->setProperty ("numPluginTypes", bundle->getNumPluginTypes());
        JsonReport::print (report);
    }

    // Tries every pairing of main input and output layout on a single instance. With both buses
    // present, three inputs by two outputs make six trials; a plug-in with an output but no input
    // bus gets two.
    void runLayouts (const HostOptions& options)
    {
        auto bundle = openBundle (options);
        PluginSession session (createInstance (*bundle, options));
        auto& instance = session.getInstance();

        const auto hasInput = instance.getBusCount (true) > 0;
        const auto hasOutput = instance.getBusCount (false) > 0;

        // An empty optional stands for a plug-in without an input bus. That single entry keeps the
        // outer loop running once, where an empty vector would give no trials at all.
        std::vector<std::optional<juce::AudioChannelSet>> inputs;
        if (hasInput)
            inputs = { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono(), juce::AudioChannelSet::disabled() };
        else
            inputs = { std::nullopt };

        const std::vector<juce::AudioChannelSet> outputs { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::mono() };

        juce::Array<juce::var> trials;

        for (const auto& input : inputs)
        {
            for (const auto& output : outputs)
            {
                // Starts from the layout the instance has now and replaces bus 0 of each
                // direction, so further buses, such as a side chain, keep what they have.
                auto layout = instance.getBusesLayout();
                if (input)
                    layout.inputBuses.getReference (0) = *input;
                if (hasOutput)
                    layout.outputBuses.getReference (0) = output;

                const auto trial = session.tryLayout (layout);

                auto object = JsonReport::makeObject();
                object->setProperty ("input", input ? JsonReport::layoutName (*input) : juce::String ("none"));
                object->setProperty ("output", hasOutput ? JsonReport::layoutName (output) : juce::String ("none"));
                object->setProperty ("supported", trial.isSupported);
                object->setProperty ("applied", trial.wasApplied);
                // True only when both flags are, which spares a test from combining them. The
                // separate flags tell which of the two steps turned the layout down.
                object->setProperty ("accepted", trial.isSupported && trial.wasApplied);
                trials.add (object.get());
            }
        }

        auto report = JsonReport::makeObject();
        report->setProperty ("name", bundle->getDescription().name);
        report->setProperty ("hasInput", hasInput);
        report->setProperty ("hasOutput", hasOutput);
        report->setProperty ("layouts", trials);
        JsonReport::print (report.get());
    }

    // Returns the events in sample order, whichever source they come from.
    std::vector<TimedMidiMessage> readInputMidi (const HostOptions& options)
    {
        std::vector<TimedMidiMessage> events;

        // A default File marks an option that was not given. A MIDI file takes the place of the
        // command-line events; the two are not merged.
        if (options.midiInFile != juce::File())
            check (MidiTransfer::readFile (options.midiInFile, options.sampleRate, options.tempoBpm, events));
        else
            events = options.events;

        // The stable sort keeps messages on the same sample in the order they were given: a
        // controller followed by a note-on, both at sample 480, stay that way round.
        std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.sample < b.sample; });
        return events;
    }

    // The switch has no default label, so a compiler that warns about unhandled enumerators will
    // point here when a signal is added.
    juce::String signalName (InputSignal signal)
    {
        switch (signal)
        {
            case InputSignal::sine: return "sine";
            case InputSignal::dc: return "dc";
            case InputSignal::silence: break;
        }
        return "silence";
    }

    juce::var describeFile (const juce::File& file, size_t numBytes)
    {
        auto object = JsonReport::makeObject();
        object->setProperty ("file", file.getFullPathName());
        // juce::var converts from int, int64 and double but not from size_t, so without the cast
        // the call would be ambiguous.
        object->setProperty ("bytes", (juce::int64) numBytes);
        return object.get();
    }

    // Plays the same input through numInstances sessions one after another, all from one loaded
    // bundle. Each session is destroyed before the next is created, and the report describes the
    // last one.
    void runRun (const HostOptions& options)
    {
        auto bundle = openBundle (options);
        // Read before the first instance exists, so an unreadable MIDI file ends the command
        // early.
        const auto input = readInputMidi (options);

        PluginSession::RunResult last;
        juce::String inputLayout, outputLayout;
        size_t stateInBytes = 0, stateOutBytes = 0;

        for (int i = 0; i < options.numInstances; ++i)
        {
            PluginSession session (createInstance (*bundle, options));
            // The bus layout is settled before the state is loaded, and both before the first
            // block is processed.
            check (session.setMainLayout (options.inputLayout, options.outputLayout));

            if (options.stateInFile != juce::File())
                check (session.loadState (options.stateInFile, stateInBytes));

            last = session.run (options, input);

            // The layout names and the saved state have to be taken here, while the last session
            // is alive; it is destroyed at the end of this iteration.
            if (i == options.numInstances - 1)
            {
                auto& instance = session.getInstance();
                inputLayout = instance.getBusCount (true) > 0 ? JsonReport::layoutName (instance.getChannelLayoutOfBus (true, 0)) : "none";
                outputLayout = instance.getBusCount (false) > 0 ? JsonReport::layoutName (instance.getChannelLayoutOfBus (false, 0)) : "none";

                if (options.stateOutFile != juce::File())
                    check (session.saveState (options.stateOutFile, stateOutBytes));
            }
        }

        if (options.midiOutFile != juce::File())
            check (MidiTransfer::writeFile (options.midiOutFile, options.sampleRate, options.tempoBpm, last.midiOut));

        auto audioIn = JsonReport::makeObject();
        audioIn->setProperty ("layout", inputLayout);
        audioIn->setProperty ("channels", last.numInputChannels);
        audioIn->setProperty ("signal", signalName (options.inputSignal));

        juce::Array<juce::var> peaks;
        for (auto peak : last.peaks)
            peaks.add ((double) peak);

        auto audioOut = JsonReport::makeObject();
        audioOut->setProperty ("layout", outputLayout);
        audioOut->setProperty ("channels", last.numOutputChannels);
        audioOut->setProperty ("peaks", peaks);
        audioOut->setProperty ("nonFiniteSamples", last.numNonFiniteSamples);

        auto midiIn = JsonReport::makeObject();
        midiIn->setProperty ("events", (int) input.size());
        midiIn->setProperty ("unsent", last.numUnsentEvents);

        auto report = JsonReport::makeObject();
        report->setProperty ("name", bundle->getDescription().name);
        report->setProperty ("sampleRate", options.sampleRate);
        report->setProperty ("blockSize", options.blockSizeSamples);
        report->setProperty ("blocks", options.numBlocks);
        report->setProperty ("instances", options.numInstances);
        report->setProperty ("processCalls", last.numProcessCalls);
        report->setProperty ("realtime", options.isRealtime);
        report->setProperty ("audioIn", audioIn.get());
        report->setProperty ("audioOut", audioOut.get());
        report->setProperty ("midiIn", midiIn.get());
        report->setProperty ("midiOut", JsonReport::describeMidi (last.midiOut));

        // These keys appear only when their option was given, so a missing key means that no such
        // file was asked for.
        if (options.stateInFile != juce::File())
            report->setProperty ("stateIn", describeFile (options.stateInFile, stateInBytes));
        if (options.stateOutFile != juce::File())
            report->setProperty ("stateOut", describeFile (options.stateOutFile, stateOutBytes));
        if (options.midiOutFile != juce::File())
            report->setProperty ("midiOutFile", options.midiOutFile.getFullPathName());

        JsonReport::print (report.get());
    }

    void runScreenshot (const HostOptions& options)
    {
        // Tested before the bundle is loaded, so that a missing display gives this message with
        // its remedy instead of a failure later on, when the editor opens.
        if (! EditorScreenshot::isDisplayAvailable())
            throw HostError { "screenshot needs an X display, and none was found"
                              " (DISPLAY="
                              + juce::String (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : "")
                              + "); run it under xvfb-run -a -s \"-screen 0 1280x800x24\"" };

        auto bundle = openBundle (options);
        PluginSession session (createInstance (*bundle, options));
        auto& instance = session.getInstance();

        size_t stateBytes = 0;
        if (options.stateInFile != juce::File())
            check (session.loadState (options.stateInFile, stateBytes));

        // Lets the editor open on an instance that knows its sample rate and block size. This
        // function itself processes no block.
        instance.prepareToPlay (options.sampleRate, options.blockSizeSamples);

        juce::Rectangle<int> area;
        const auto result = EditorScreenshot::capture (instance, options.screenshotDelayMs, options.screenshotFile, area);
        // Comes before the check, which may throw, so that a failed capture still balances
        // prepareToPlay().
        instance.releaseResources();
        check (result);

        auto report = JsonReport::makeObject();
        report->setProperty ("name", bundle->getDescription().name);
        report->setProperty ("file", options.screenshotFile.getFullPathName());
        report->setProperty ("width", area.getWidth());
        report->setProperty ("height", area.getHeight());
        report->setProperty ("ignoredXErrors", X11ErrorTolerance::getNumIgnoredErrors());
        JsonReport::print (report.get());
    }

    juce::var describeBounds (juce::Rectangle<int> area)
    {
        auto object = JsonReport::makeObject();
        object->setProperty ("x", area.getX());
        object->setProperty ("y", area.getY());
        object->setProperty ("width", area.getWidth());
        object->setProperty ("height", area.getHeight());
        return object.get();
    }

    /** Grabs the window for every NAME.request in the folder, then removes the request. */
    void serveScreenshotRequests (juce::Component& editor, const juce::File& folder, juce::Array<juce::var>& shots)
    {
        // The list is complete before the loop starts, so writing PNGs and deleting requests in
        // the same folder does not disturb it.
        for (const auto& request : folder.findChildFiles (juce::File::findFiles, false, "*.request"))
        {
            // "main.request" gives "main.png", and "screen-menu.request" gives "screen-menu.png"
            // with its prefix kept.
            const auto png = folder.getChildFile (request.getFileNameWithoutExtension() + ".png");
            juce::Rectangle<int> area;
            // "screen-" asks for the whole screen, with the windows the plug-in opened besides its editor.
            const auto result = request.getFileName().startsWith ("screen-") ? EditorScreenshot::saveScreen (png, area)
                                                                             : EditorScreenshot::saveWindow (editor, png, area);

            // A failed grab is recorded in the report instead of thrown, so the session goes on.
            auto shot = JsonReport::makeObject();
            shot->setProperty ("file", png.getFullPathName());
            shot->setProperty ("ok", result.wasOk());
            if (result.failed())
                shot->setProperty ("error", result.getErrorMessage());
            shots.add (shot.get());
            // Removed last, and after a failure too. A driver can wait for the request to vanish,
            // and a request that fails is not tried again on the next poll.
            request.deleteFile();
        }
    }

    /** Saves the plug-in's state as NAME.state for every NAME.staterequest in the folder, then
        removes the request, so a driver can read what the plug-in holds in the middle of a run. */
    void serveStateRequests (PluginSession& session, const juce::File& folder)
    {
        // These names do not match "*.request", because the dot is followed by "staterequest", so
        // the screenshot pass leaves them alone.
        for (const auto& request : folder.findChildFiles (juce::File::findFiles, false, "*.staterequest"))
        {
            const auto state = folder.getChildFile (request.getFileNameWithoutExtension() + ".state");
            // Written under a temporary name and then moved, so that a driver waiting for
            // NAME.state does not pick up a half-written file.
            const auto temp = folder.getChildFile (request.getFileNameWithoutExtension() + ".state.tmp");
            size_t numBytes = 0;
            // A failed save produces no new .state file while the request is still removed, so a
            // driver must look for the file as well.
            if (session.saveState (temp, numBytes).wasOk())
                temp.moveFileTo (state);
            request.deleteFile();
        }
    }

    // The editor stays open on the message thread (this one) while a thread of its own plays the
    // audio device: the blocks run paced to the wall clock, as in a DAW, so whoever drives the
    // window (a test with xdotool) sees the plug-in record and play as it would live.
    void runInteract (const HostOptions& options)
    {
        if (! EditorScreenshot::isDisplayAvailable())
            throw HostError { "interact needs an X display, and none was found; run it under xvfb-run" };

        const auto& folder = options.interactFolder;
        if (! folder.isDirectory() && ! folder.createDirectory())
            throw HostError { "cannot create the folder " + folder.getFullPathName() };

        auto bundle = openBundle (options);
        const auto input = readInputMidi (options);
        PluginSession session (createInstance (*bundle, options));
        check (session.setMainLayout (options.inputLayout, options.outputLayout));

        size_t stateInBytes = 0, stateOutBytes = 0;
        if (options.stateInFile != juce::File())
            check (session.loadState (options.stateInFile, stateInBytes));

        auto& instance = session.getInstance();
        if (! instance.hasEditor())
            throw HostError { "the plug-in has no editor" };

        // The caller owns the editor, and it must be deleted before its processor. Declaring it
        // after the session ensures that when an exception unwinds this function; the normal path
        // resets it explicitly.
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
        if (editor == nullptr || editor->getWidth() <= 0 || editor->getHeight() <= 0)
            throw HostError { "the plug-in did not create an editor with a size" };

        // Placed at the screen's origin, with style flags of 0 that ask for no title bar. toFront
        // (false) raises the window without taking the keyboard focus.
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
        editor->toFront (false);

        // The options are const, so pacing is switched on in a copy, whatever the command line
        // said.
        auto runOptions = options;
        runOptions.isRealtime = true;

        PluginSession::RunResult last;
        // The audio thread stores its result before it sets this flag, and this thread reads the
        // result only after join(), so the result needs no lock of its own.
        std::atomic<bool> isFinished { false };
        // The lambda holds references to locals, and destroying a std::thread that is still
        // joinable ends the process. Nothing between here and join() may therefore return early or
        // throw, which rules out check().
        std::thread audioThread ([&] {
            last = session.run (runOptions, input);
            isFinished = true;
        });

        // Gives the window half a second of message handling to appear and paint before its bounds
        // are published. The audio is already running by then.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

        auto ready = JsonReport::makeObject();
        ready->setProperty ("window", describeBounds (editor->getScreenBounds()));
        ready->setProperty ("pid", (int) getpid());
        // What a driver needs to reach this X server (xvfb-run picks both).
        ready->setProperty ("display", juce::String (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : ""));
        ready->setProperty ("xauthority", juce::String (std::getenv ("XAUTHORITY") != nullptr ? std::getenv ("XAUTHORITY") : ""));
        const auto readyFile = folder.getChildFile ("ready.json");
        // Moved into place once complete, so the appearance of ready.json tells a driver that it
        // can be read.
        const auto readyTemp = folder.getChildFile ("ready.json.tmp");
        readyTemp.replaceWithText (juce::JSON::toString (ready.get()));
        readyTemp.moveFileTo (readyFile);

        juce::Array<juce::var> shots;
        EmbeddedViewWaker waker;
        // The loop ends with the audio, so the number of blocks decides how long the window can be
        // driven: 938 blocks of 512 samples at 48000 Hz last about 10 s. Requests are looked for
        // after each 50 ms slice of message handling.
        while (! isFinished)
        {
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
            waker.wake (*editor);
            serveScreenshotRequests (*editor, folder, shots);
            serveStateRequests (session, folder);
        }
        audioThread.join();
        // Catches screenshot requests that arrived after the last poll, while the editor is still
        // open.
        serveScreenshotRequests (*editor, folder, shots);

        // Let the plug-in take its view down while the message loop still runs.
        editor.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        // The audio thread has been joined, so this is the state after the last block and after
        // the editor has closed.
        if (options.stateOutFile != juce::File())
            check (session.saveState (options.stateOutFile, stateOutBytes));
        if (options.midiOutFile != juce::File())
            check (MidiTransfer::writeFile (options.midiOutFile, options.sampleRate, options.tempoBpm, last.midiOut));

        auto report = JsonReport::makeObject();
        report->setProperty ("name", bundle->getDescription().name);
        report->setProperty ("blocks", options.numBlocks);
        report->setProperty ("processCalls", last.numProcessCalls);
        // Reuses the bounds measured for ready.json, because the editor no longer exists.
        report->setProperty ("window", ready->getProperty ("window"));
        report->setProperty ("screenshots", shots);
        report->setProperty ("midiIn", (int) input.size());
        report->setProperty ("midiOut", JsonReport::describeMidi (last.midiOut));
        report->setProperty ("ignoredXErrors", X11ErrorTolerance::getNumIgnoredErrors());
        if (options.stateOutFile != juce::File())
            report->setProperty ("stateOut", describeFile (options.stateOutFile, stateOutBytes));
        JsonReport::print (report.get());
    }

    // main() answers help before it gets here, so that case does nothing and is listed to keep the
    // switch complete.
    void dispatch (const HostOptions& options)
    {
        switch (options.command)
        {
            case HostCommand::info: runInfo (options); break;
            case HostCommand::layouts: runLayouts (options); break;
            case HostCommand::run: runRun (options); break;
            case HostCommand::screenshot: runScreenshot (options); break;
            case HostCommand::interact: runInteract (options); break;
            case HostCommand::help: break;
        }
    }
}

int main (int argc, char* argv[])
{
    juce::StringArray args;
    // Decoded as UTF-8 so that paths with non-ASCII characters survive.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    HostOptions options;
    const auto parsed = HostCommandLine::parse (args, options);

    if (parsed.failed())
    {
        // The usage text goes to stderr here, which keeps stdout free for JSON; asked for through
        // help, it goes to stdout.
        std::cerr << "melvanta-host: " << parsed.getErrorMessage() << "\n\n"
                  << HostCommandLine::getUsage();
        return exitUsage;
    }

    // Answered before JUCE starts, so help works without a display.
    if (options.command == HostCommand::help)
    {
        std::cout << HostCommandLine::getUsage();
        return 0;
    }

    // Only the screenshot and interact need a display; everything else runs as it would on a build machine,
    // whatever display the caller has.
    if (options.command == HostCommand::screenshot || options.command == HostCommand::interact)
        X11ErrorTolerance::install();
    else
        unsetenv ("DISPLAY");

    int exitCode = 0;
    {
        // Created after DISPLAY has been kept or removed, because JUCE reads it when it connects
        // to the X server. The enclosing braces shut JUCE down before main() returns, once
        // dispatch() has let go of the plug-in.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;

        try
        {
            dispatch (options);
        }
        catch (const HostError& error)
        {
            // Unwinding has already destroyed the command's editor, session and bundle when this
            // message is printed.
            std::cerr << "melvanta-host: " << error.message << std::endl;
            exitCode = exitFailure;
        }
    }
    return exitCode;
}
