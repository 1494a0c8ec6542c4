// melvanta-transcribe <audio file> [--note-sensitivity x] [--split-sensitivity y] [--min-ms z]
//
// Reads the file (every format JUCE reads here), mixes it to mono as the mean of its channels,
// transcribes it exactly as the generator does and prints
//   {"notes":[{"pitch":69,"start":0.0116,"end":1.0,"startTime":0.0116,"endTime":1.0,"velocity":96}, ...],
//    "seconds":0.41}
// with start and end (also as startTime and endTime) in seconds of the file, and seconds the time
// the transcription took.
// Exit status 0 on success, 1 on bad arguments, 2 when the file cannot be read, 3 when the
// transcription fails.

#include "platform/ProductFolders.h"
#include "transcription/AudioTranscriber.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace
{
    struct Options
    {
        juce::String path;
        float noteSensitivity = 0.7f;
        float splitSensitivity = 0.5f;
        float minNoteLengthMs = 80.0f;
    };

    void printUsage()
    {
        std::cerr << "usage: melvanta-transcribe <audio file> [--note-sensitivity x] [--split-sensitivity y] [--min-ms z]\n";
    }

    // Gives nullopt for arguments it can't use, which main answers with the usage line and status
    // 1. Flags and path may come in any order, and a repeated flag replaces its earlier value.
    std::optional<Options> parseArguments (int argc, char** argv)
    {
        Options options;
        for (int i = 1; i < argc; ++i)
        {
            const juce::String argument (argv[i]);
            // Whatever begins with two dashes counts as a flag, so a file named --take.wav has to
            // be given as ./--take.wav.
            if (argument.startsWith ("--"))
            {
                if (i + 1 >= argc)
                    return std::nullopt;
                // Stepping the index here keeps the value from being read as the path: "--min-ms
                // 50 a.wav" sets 50, and the next turn takes a.wav.
                const juce::String value (argv[++i]);
                // getFloatValue reports no error and turns text such as "abc" into 0, so foreign
                // characters have to be refused before the conversion.
                if (! value.containsOnly ("0123456789.-+eE"))
                    return std::nullopt;

                if (argument == "--note-sensitivity")
                    options.noteSensitivity = value.getFloatValue();
                else if (argument == "--split-sensitivity")
                    options.splitSensitivity = value.getFloatValue();
                else if (argument == "--min-ms")
                    options.minNoteLengthMs = value.getFloatValue();
                else
                    return std::nullopt;
            }
            else if (options.path.isEmpty())
            {
                options.path = argument;
            }
            else
            {
                // A second path is refused rather than replacing the first, so a file name with an
                // unquoted space prints the usage.
                return std::nullopt;
            }
        }

        if (options.path.isEmpty())
            return std::nullopt;
        return options;
    }

    struct MonoAudio
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    // Returns nullopt with error filled in on each failure; on success error stays untouched. The
    // whole file is decoded into memory at once.
    std::optional<MonoAudio> readMono (const juce::File& file, juce::String& error)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        // createReaderFor hands over ownership of the reader, or null when no registered format
        // accepts the file.
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        if (reader == nullptr)
        {
            error = "cannot read " + file.getFullPathName();
            return std::nullopt;
        }

        const auto channels = (int) reader->numChannels;
        const auto length = reader->lengthInSamples;
        // The length is cast to int for the buffer here and for transcribe in main, so 2147483647
        // samples is the limit. Zero channels would also make the 1 / channels weight below
        // meaningless.
        if (channels <= 0 || length <= 0 || length > std::numeric_limits<int>::max())
        {
            error = "no usable audio in " + file.getFullPathName();
            return std::nullopt;
        }

        juce::AudioBuffer<float> buffer (channels, (int) length);
        if (! reader->read (&buffer, 0, (int) length, 0, true, true))
        {
            error = "cannot read the samples of " + file.getFullPathName();
            return std::nullopt;
        }

        MonoAudio audio;
        audio.sampleRate = reader->sampleRate;
        // The mix starts at zero because the loop below adds each channel onto it.
        audio.samples.assign ((size_t) length, 0.0f);
        // Weighting every channel before adding gives the mean: with two channels, 0.5 and 0.3
        // become 0.25 + 0.15 = 0.4.
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::addWithMultiply (audio.samples.data(), buffer.getReadPointer (c), 1.0f / (float) channels, (int) length);
        return audio;
    }

    // Takes the notes from the engine, where their times are in seconds; the result that
    // transcribe returns is timed in samples of the file's rate and is not used.
    void printJson (const AudioTranscriber& transcriber, double elapsedSeconds)
    {
        std::string text = "{\"notes\":[";
        bool first = true;
        // snprintf cuts off what does not fit, so a note is written in several short pieces. The
        // startTime and endTime piece has 24 fixed characters, which leaves 39 of the 63 usable
        // ones for its two numbers. Enlarge this before adding fields to a piece.
        char number[64];
        for (const auto& note : transcriber.getEngine().getNoteEvents())
        {
            // The comma goes before each note except the first, so no comma trails the last one
            // and an empty list still gives valid JSON.
            std::snprintf (number, sizeof (number), "%s{\"pitch\":%d,", first ? "" : ",", note.pitch);
            text += number;
            std::snprintf (number, sizeof (number), "\"start\":%.6f,\"end\":%.6f,", note.startTime, note.endTime);
            text += number;
            // The same times under the names of NoteEvent, which tools/models/evaluate.py reads.
            std::snprintf (number, sizeof (number), "\"startTime\":%.6f,\"endTime\":%.6f,", note.startTime, note.endTime);
            text += number;
            std::snprintf (number, sizeof (number), "\"velocity\":%d}", TranscriptionResult::velocityForAmplitude (note.amplitude));
            text += number;
            first = false;
        }
        std::snprintf (number, sizeof (number), "],\"seconds\":%.6f}", elapsedSeconds);
        text += number;
        std::cout << text << std::endl;
    }
}

int main (int argc, char** argv)
{
    const auto options = parseArguments (argc, argv);
    if (! options)
    {
        printUsage();
        return 1;
    }

    // A model that fails to load is logged; keep that out of the user's own plug-in log.
    platform::setUserDataRootForTesting (platform::getPrivateTempFolder().getChildFile ("melvanta-transcribe"));

    juce::String error;
    // getChildFile returns an absolute path unchanged, so this resolves both relative and absolute
    // arguments.
    const auto audio = readMono (juce::File::getCurrentWorkingDirectory().getChildFile (options->path), error);
    if (! audio)
    {
        std::cerr << "melvanta-transcribe: " << error << "\n";
        return 2;
    }

    // The constructor belongs inside the try as well: it throws when a model cannot be loaded, and
    // that ends with status 3 just as a failed run does.
    try
    {
        AudioTranscriber transcriber;
        // These fields have to be set before transcribe, which passes them to the engine as they
        // stand.
        transcriber.noteSensitivity = options->noteSensitivity;
        transcriber.splitSensitivity = options->splitSensitivity;
        transcriber.minNoteLengthMs = options->minNoteLengthMs;

        // The clock starts after construction, so the printed seconds leave out loading the models
        // but include any resampling.
        const auto start = std::chrono::steady_clock::now();
        transcriber.transcribe (audio->samples.data(), (int) audio->samples.size(), audio->sampleRate);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        printJson (transcriber, elapsed.count());
    }
    catch (const std::exception& e)
    {
        std::cerr << "melvanta-transcribe: " << e.what() << "\n";
        return 3;
    }

    return 0;
}
