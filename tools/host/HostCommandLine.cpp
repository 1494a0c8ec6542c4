/*
 * Turns a command line into HostOptions, or into a message about the first thing found wrong with
 * it. parse reads the command, then walks the other arguments: words without a leading "--" are
 * collected as paths, while options are looked up in the table of getRules, whose rows tell which
 * commands take the option, whether a value follows and how it is checked and stored. The number
 * of paths and the clash of MIDI sources are judged after the walk, so paths and options may be
 * mixed in any order.
 */
#include "HostCommandLine.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{
    juce::Result fail (const juce::String& message)
    {
        return juce::Result::fail (message);
    }

    // Accepts a finite number that fills the whole text apart from outer blanks. "48000Hz" stops
    // strtod at the H and is refused, "1e3" gives 1000, and "inf" or "1e999" fail the finite test.
    // value may be overwritten even when the result is false.
    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim();
        // strtod consumes nothing of an empty text and leaves end on its terminator, which would
        // pass as the number 0.
        if (trimmed.isEmpty())
            return false;

        char* end = nullptr;
        value = std::strtod (trimmed.toRawUTF8(), &end);
        return end != nullptr && *end == '\0' && std::isfinite (value);
    }

    // Goes through parseNumber, so "480.0" and "1e3" count as whole numbers while "1.5" does not.
    // value is left alone on failure.
    bool parseWholeNumber (const juce::String& text, juce::int64& value)
    {
        double number = 0.0;
        if (! parseNumber (text, number) || number != std::floor (number))
            return false;

        value = (juce::int64) number;
        return true;
    }

    // A relative path is taken from the working directory at the time of parsing; an absolute one
    // is kept as it is.
    juce::File resolvePath (const juce::String& text)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (text);
    }

    // The match is exact and case-sensitive. An empty result lets parse tell an unknown word from
    // a request for help.
    std::optional<HostCommand> parseCommand (const juce::String& text)
    {
        if (text == "info")
            return HostCommand::info;
        if (text == "layouts")
            return HostCommand::layouts;
        if (text == "run")
            return HostCommand::run;
        if (text == "screenshot")
            return HostCommand::screenshot;
        if (text == "interact")
            return HostCommand::interact;
        if (text == "help" || text == "--help" || text == "-h")
            return HostCommand::help;
        return std::nullopt;
    }

    /** One option: the commands it belongs to and how it consumes its value. */
    struct OptionRule
    {
        // Compared with the whole argument, so "--blocks=16" matches no rule; the value has to be
        // the next argument.
        const char* name;
        // When false, apply is handed an empty string and the next argument is left to be read by
        // itself.
        bool takesValue;
        // parse refuses the option for a command that is not listed here.
        std::vector<HostCommand> commands;
        std::function<juce::Result (const juce::String& value, HostOptions&)> apply;
    };

    // Stores a whole number from 1 to maximum, both included. As maximum is an int, the cast below
    // cannot lose digits. target keeps its value on failure, and name serves only for the message.
    juce::Result positiveInt (const juce::String& name, const juce::String& value, int maximum, int& target)
    {
        juce::int64 number = 0;
        if (! parseWholeNumber (value, number) || number < 1 || number > maximum)
            return fail (name + " wants a whole number from 1 to " + juce::String (maximum) + ", not \"" + value + "\"");

        target = (int) number;
        return juce::Result::ok();
    }

    /** One more block of a repeatable block option. */
    juce::Result blockList (const juce::String& name, const juce::String& value, std::vector<int>& blocks)
    {
        int block = 0;
        // Block 0 is refused along with negative ones. The blocks are kept in the order given,
        // neither sorted nor stripped of duplicates.
        auto result = positiveInt (name, value, 100000000, block);
        if (result.wasOk())
            blocks.push_back (block);
        return result;
    }

    // The table that decides which options exist. Rows storing a single value overwrite it, so
    // "--tempo 90 --tempo 120" ends at 120, and of --stopped and --playing the later one wins.
    // --stop-at, --start-at and --event add to a list instead.
    const std::vector<OptionRule>& getRules()
    {
        using C = HostCommand;
        // Built on the first call and kept, so the rule that parse finds in it stays valid while
        // it is applied.
        static const std::vector<OptionRule> rules {
            { "--sample-rate", true, { C::run, C::screenshot, C::interact }, [] (auto& v, auto& o) {
                 // Read into a local first, so a rate out of range does not reach the options.
                 double rate = 0.0;
                 if (! parseNumber (v, rate) || rate < 8000.0 || rate > 384000.0)
                     return fail ("--sample-rate wants a rate in Hz from 8000 to 384000, not \"" + v + "\"");
                 o.sampleRate = rate;
                 return juce::Result::ok();
             } },
            { "--block-size", true, { C::run, C::screenshot, C::interact }, [] (auto& v, auto& o) { return positiveInt ("--block-size", v, 65536, o.blockSizeSamples); } },
            { "--blocks", true, { C::run, C::interact }, [] (auto& v, auto& o) { return positiveInt ("--blocks", v, 10000000, o.numBlocks); } },
            { "--instances", true, { C::run }, [] (auto& v, auto& o) { return positiveInt ("--instances", v, 100000, o.numInstances); } },
            { "--whole-blocks", false, { C::run, C::interact }, [] (auto&, auto& o) { o.splitBlocksAtControllers = false; return juce::Result::ok(); } },
            { "--realtime", false, { C::run, C::interact }, [] (auto&, auto& o) { o.isRealtime = true; return juce::Result::ok(); } },
            { "--tempo", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 double bpm = 0.0;
                 if (! parseNumber (v, bpm) || bpm < 1.0 || bpm > 999.0)
                     return fail ("--tempo wants beats per minute from 1 to 999, not \"" + v + "\"");
                 o.tempoBpm = bpm;
                 return juce::Result::ok();
             } },
            { "--stopped", false, { C::run, C::interact }, [] (auto&, auto& o) { o.isPlaying = false; return juce::Result::ok(); } },
            { "--playing", false, { C::run, C::interact }, [] (auto&, auto& o) { o.isPlaying = true;  return juce::Result::ok(); } },
            { "--stop-at", true, { C::run, C::interact }, [] (auto& v, auto& o) { return blockList ("--stop-at", v, o.stopAtBlocks); } },
            { "--start-at", true, { C::run, C::interact }, [] (auto& v, auto& o) { return blockList ("--start-at", v, o.startAtBlocks); } },
            { "--ppq-start", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 // Any finite position will do, negative ones included, so playback can begin
                 // before quarter note 0.
                 if (! parseNumber (v, o.ppqStart))
                     return fail ("--ppq-start wants a position in quarter notes, not \"" + v + "\"");
                 return juce::Result::ok();
             } },
            { "--time-start", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 if (! parseWholeNumber (v, o.timeStartSamples) || o.timeStartSamples < 0)
                     return fail ("--time-start wants a sample position of 0 or more, not \"" + v + "\"");
                 return juce::Result::ok();
             } },
            { "--input", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 // The stored optional doubles as the success flag: it is empty exactly when the
                 // word was not recognised.
                 o.inputLayout = HostCommandLine::parseLayout (v);
                 return o.inputLayout ? juce::Result::ok() : fail ("--input wants stereo, mono or disabled, not \"" + v + "\"");
             } },
            { "--output", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 o.outputLayout = HostCommandLine::parseLayout (v);
                 return o.outputLayout ? juce::Result::ok() : fail ("--output wants stereo, mono or disabled, not \"" + v + "\"");
             } },
            { "--audio-in", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 if (v == "silence")
                     o.inputSignal = InputSignal::silence;
                 else if (v == "sine")
                     o.inputSignal = InputSignal::sine;
                 else if (v == "dc")
                     o.inputSignal = InputSignal::dc;
                 else
                     return fail ("--audio-in wants silence, sine or dc, not \"" + v + "\"");
                 return juce::Result::ok();
             } },
            { "--midi-in", true, { C::run, C::interact }, [] (auto& v, auto& o) { o.midiInFile = resolvePath (v);  return juce::Result::ok(); } },
            { "--midi-out", true, { C::run, C::interact }, [] (auto& v, auto& o) { o.midiOutFile = resolvePath (v); return juce::Result::ok(); } },
            { "--event", true, { C::run, C::interact }, [] (auto& v, auto& o) {
                 TimedMidiMessage event;
                 // The event is added only after it has parsed in full. Events stay in
                 // command-line order, whatever their sample positions.
                 auto result = HostCommandLine::parseEvent (v, event);
                 if (result.wasOk())
                     o.events.push_back (event);
                 return result;
             } },
            { "--state-in", true, { C::run, C::screenshot, C::interact }, [] (auto& v, auto& o) { o.stateInFile = resolvePath (v);  return juce::Result::ok(); } },
            { "--state-out", true, { C::run, C::interact }, [] (auto& v, auto& o) { o.stateOutFile = resolvePath (v); return juce::Result::ok(); } },
            { "--delay", true, { C::screenshot }, [] (auto& v, auto& o) {
                 juce::int64 ms = 0;
                 // Zero is allowed here, which positiveInt would refuse, hence the separate range
                 // test.
                 if (! parseWholeNumber (v, ms) || ms < 0 || ms > 60000)
                     return fail ("--delay wants milliseconds from 0 to 60000, not \"" + v + "\"");
                 o.screenshotDelayMs = (int) ms;
                 return juce::Result::ok();
             } },
        };
        return rules;
    }

    // The reverse of parseCommand, for use in messages; the three spellings of help come back as
    // one.
    juce::String commandName (HostCommand command)
    {
        switch (command)
        {
            case HostCommand::info: return "info";
            case HostCommand::layouts: return "layouts";
            case HostCommand::run: return "run";
            case HostCommand::screenshot: return "screenshot";
            case HostCommand::interact: return "interact";
            // Leaves the switch for the return below, which also covers a value outside the
            // enumeration. With no default label, a compiler can warn about an enumerator that has
            // no case.
            case HostCommand::help: break;
        }
        return "help";
    }
}

std::optional<juce::AudioChannelSet> HostCommandLine::parseLayout (const juce::String& text)
{
    if (text == "stereo")
        return juce::AudioChannelSet::stereo();
    if (text == "mono")
        return juce::AudioChannelSet::mono();
    // A layout with no channels, which is a valid answer and differs from the empty optional for
    // an unknown word.
    if (text == "disabled")
        return juce::AudioChannelSet::disabled();
    return std::nullopt;
}

// Splits the text at its first colon into a sample position and the raw bytes of one message.
// "480:903C64" gives sample 480 and the bytes 90 3C 64, a note-on for note 60 with velocity 100.
// event is changed only when all checks have passed.
juce::Result HostCommandLine::parseEvent (const juce::String& text, TimedMidiMessage& event)
{
    const auto bad = [&text] (const juce::String& why) { return fail ("--event \"" + text + "\": " + why + " (want SAMPLE:HEXBYTES, e.g. 480:903C64)"); };

    if (! text.containsChar (':'))
        return bad ("no colon");

    juce::int64 sample = 0;
    // A missing position, as in ":903C64", is refused too, because parseNumber rejects empty text.
    if (! parseWholeNumber (text.upToFirstOccurrenceOf (":", false, false), sample) || sample < 0)
        return bad ("the sample position is not a whole number of 0 or more");

    // Blanks between the bytes are allowed, so "90 3C 64" reads the same as "903C64". A second
    // colon would end up in this part and fail the digit test.
    const auto hex = text.fromFirstOccurrenceOf (":", false, false).removeCharacters (" ");
    // Two digits make a byte, so an odd count would leave half of one. Refusing empty text also
    // guarantees that data[0] below exists.
    if (hex.isEmpty() || hex.length() % 2 != 0 || ! hex.containsOnly ("0123456789abcdefABCDEF"))
        return bad ("the bytes are not an even number of hex digits");

    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hex);

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // A status byte has its top bit set; a leading data byte would rely on the status of an
    // earlier message, and there is none. 0xf0 opens a system exclusive message and 0xff a meta
    // event in MIDI files, neither of which is a short message.
    if ((data[0] & 0x80) == 0 || data[0] == 0xf0 || data[0] == 0xff)
        return bad ("the first byte is not a channel or system status byte");

    int numBytesUsed = 0;
    const auto message = juce::MidiMessage (data, (int) bytes.getSize(), numBytesUsed, 0, (double) sample, false);
    // The first test catches surplus bytes: "903C64803C00" holds two messages, and only 3 of its 6
    // bytes are used. The second catches missing ones: "903C" starts a message of three bytes but
    // supplies two.
    if (numBytesUsed != (int) bytes.getSize() || message.getRawDataSize() != (int) bytes.getSize())
        return bad ("the bytes are not exactly one short MIDI message");

    event.sample = sample;
    event.message = message;
    return juce::Result::ok();
}

// Fills options from the arguments, the command first and without the program's name. Options are
// applied one by one as they are read, so after a failure the earlier ones are already stored and
// the contents should not be used.
juce::Result HostCommandLine::parse (const juce::StringArray& args, HostOptions& options)
{
    // Back to the defaults, so that nothing from an earlier parse remains, above all in the lists
    // that options append to.
    options = {};

    if (args.isEmpty())
        return fail ("no command given");

    const auto command = parseCommand (args[0]);
    if (! command)
        return fail ("unknown command \"" + args[0] + "\"");

    // Must be set before the loop, which checks each option against it.
    options.command = *command;
    // Whatever follows help is ignored, even an unknown option.
    if (options.command == HostCommand::help)
        return juce::Result::ok();

    juce::StringArray positional;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // A word with a single dash, such as "-x", counts as a path here and not as an option.
        if (! arg.startsWith ("--"))
        {
            positional.add (arg);
            continue;
        }

        const auto& rules = getRules();
        const auto rule = std::find_if (rules.begin(), rules.end(), [&arg] (const OptionRule& r) { return arg == r.name; });

        if (rule == rules.end())
            return fail ("unknown option \"" + arg + "\"");

        // Tested before the value is taken, so the message names the misplaced option rather than
        // a value missing after it.
        if (std::find (rule->commands.begin(), rule->commands.end(), options.command) == rule->commands.end())
            return fail ("option " + arg + " does not apply to " + commandName (options.command));

        juce::String value;
        if (rule->takesValue)
        {
            if (i + 1 >= args.size())
                return fail ("option " + arg + " needs a value");
            // Advancing i keeps the loop from reading the value again as an argument. Because it
            // is taken without a look at its first characters, "--ppq-start -4" works.
            value = args[++i];
        }

        auto result = rule->apply (value, options);
        if (result.failed())
            return result;
    }

    const bool wantsFolder = options.command == HostCommand::screenshot || options.command == HostCommand::interact;
    // The bundle alone, or the bundle and the place where pictures go.
    const int wantedPositional = wantsFolder ? 2 : 1;

    // Comes before the count test, so that a command without any path asks for the bundle first.
    if (positional.isEmpty())
        return fail (commandName (options.command) + " needs the path of a .vst3 bundle");

    if (positional.size() < wantedPositional)
        return fail (options.command == HostCommand::screenshot ? "screenshot needs the bundle and the path of the PNG to write"
                                                                : "interact needs the bundle and a folder for its screenshots");

    // The element at index wantedPositional is the first one too many: "info a b" wants 1 and
    // reports b.
    if (positional.size() > wantedPositional)
        return fail ("unexpected argument \"" + positional[wantedPositional] + "\"");

    // The checks above make sure that index 0 exists, and index 1 as well for the two commands
    // that read it.
    options.bundle = resolvePath (positional[0]);
    if (options.command == HostCommand::screenshot)
        options.screenshotFile = resolvePath (positional[1]);
    if (options.command == HostCommand::interact)
        options.interactFolder = resolvePath (positional[1]);

    // A default-constructed File means that --midi-in was not given. Testing this after the loop
    // catches the pair in either order.
    if (options.midiInFile != juce::File() && ! options.events.empty())
        return fail ("--midi-in and --event cannot be combined");

    return juce::Result::ok();
}

// The text is written by hand and not built from getRules, so a new option, a changed range or a
// changed default has to be entered here as well.
juce::String HostCommandLine::getUsage()
{
    return "usage: melvanta-host <command> <bundle.vst3> [options]\n"
           "\n"
           "commands (all print JSON on stdout; errors go to stderr with a non-zero exit code):\n"
           "  info <bundle>                 identity and audio buses\n"
           "  layouts <bundle>              which bus layouts the plug-in accepts\n"
           "  run <bundle> [options]        process blocks; report output MIDI and audio peaks\n"
           "  screenshot <bundle> <out.png> open the editor in a window (needs an X server) and save it\n"
           "  interact <bundle> <folder>    open the editor and keep it open while the blocks run in real\n"
           "                                time (takes the run options); writes <folder>/ready.json once\n"
           "                                the window is up, and <folder>/NAME.png for every NAME.request\n"
           "                                file put there while it runs (NAME.state, the plug-in's\n"
           "                                state, for every NAME.staterequest)\n"
           "\n"
           "run options:\n"
           "  --sample-rate HZ      48000\n"
           "  --block-size N        512 samples\n"
           "  --blocks N            16\n"
           "  --instances N         1; create, prepare, run and destroy the plug-in N times\n"
           "  --whole-blocks        do not cut blocks where a controller, pitch bend or channel\n"
           "                        pressure message falls (JUCE then delivers it at the block start)\n"
           "  --realtime            pace the blocks to the wall clock, as an audio device would\n"
           "                        (a run then lasts blocks * block size / sample rate seconds)\n"
           "  --tempo BPM           120 (play head and MIDI file timing)\n"
           "  --stopped | --playing play head transport state (playing)\n"
           "  --stop-at BLOCK       the transport stops at the start of this block (repeatable)\n"
           "  --start-at BLOCK      a stopped transport starts again at the start of this block\n"
           "                        (repeatable), from where it stood\n"
           "  --ppq-start PPQ       play head position of the first sample (0)\n"
           "  --time-start SAMPLES  play head time of the first sample (0)\n"
           "  --input LAYOUT        stereo | mono | disabled (the plug-in's default)\n"
           "  --output LAYOUT       stereo | mono (the plug-in's default)\n"
           "  --audio-in SIGNAL     silence | sine (440 Hz, peak 0.5) | dc (channel c holds 0.25 * (c + 1))\n"
           "  --midi-in FILE.mid    MIDI to send; ticks are converted to samples at --tempo\n"
           "  --event S:HEX         one MIDI message at sample S, e.g. 480:903C64 (repeatable)\n"
           "  --midi-out FILE.mid   also write the output MIDI as a standard MIDI file\n"
           "  --state-in FILE       load this state into each instance before it runs\n"
           "  --state-out FILE      save the last instance's state after its run\n"
           "\n"
           "screenshot options:\n"
           "  --delay MS            time the editor gets to paint before the grab (1500)\n"
           "  --state-in FILE       as for run\n";
}
