/*
 * Turns the panel's controls into generation requests and takes in the replies. generate collects
 * the selected algorithms, builds one shared parameter object and sends either a single request
 * for them all or, when a Vary flag is on, separate requests per algorithm. For a flagged
 * algorithm, buildVariedParameters makes one parameter object per variation from the table of
 * explored parameters. The requests of one press share a PressOutcome, in which handleResults
 * counts replies so that a complete failure is reported once. Control values travel largely as
 * text, so the table and the controls depend on each other's spelling.
 */
#include "ui/algorithms/AlgorithmPanel.h"

#include "core/PluginLogger.h"
#include "generator/MelvantaAudioProcessor.h"
#include "registry/SharedRegistry.h"
#include "ui/common/MessageOverlay.h"
#include "ui/generations/PianoRoll.h"

#include <cmath>

namespace
{
    // Drops the fraction instead of rounding, so 83.75 becomes "83".
    juce::String truncatedText (double value) { return juce::String ((juce::int64) value); }

    const juce::String emDash = juce::String::fromUTF8 ("\xe2\x80\x94");

    // The blocks of the parameter object come in this order, whatever the display order.
    const char* const blockOrder[] = { "shrinkexpand", "acidbass", "chordgen", "motifextractor", "melodyvariationmarkov",
                                       "melodyvariationy", "bassfromchord", "chordmelodyshuffle", "chord2melody" };

    // Selects how a parameter gets its list of values. choice picks among texts, alternating
    // switches between true and false, and the other three spread numbers around the current one
    // through varyContinuous. Those three differ in their text form: integerContinuous parses a
    // whole number, twoDecimals prints two places, and the other two print truncated numbers.
    enum class Kind
    {
        choice,
        continuous,
        integerContinuous,
        twoDecimals,
        alternating
    };

    // Describes one parameter that Vary can change. stateKey finds its flag in parameterStates and
    // valueKey names its property in the parameter object; the shrinkexpand factor is flagged as
    // factor but sent as expansionFactor. choices and notFoundIndex are read for Kind::choice,
    // minimum and maximum for the numeric kinds.
    struct ExploredParameter
    {
        const char* algorithmId;
        const char* stateKey;
        const char* valueKey;
        Kind kind;
        std::vector<const char*> choices;
        int notFoundIndex;
        float minimum, maximum;
    };

    // Built on the first call and shared afterwards. A parameter without a row here keeps its
    // fixed value even if its flag is on.
    const std::vector<ExploredParameter>& getExploredParameters()
    {
        static const std::vector<ExploredParameter> table = {
            { "shrinkexpand", "factor", "expansionFactor", Kind::choice, { "0.1x", "0.25x", "0.5x", "0.75x", "1.25x", "1.5x", "2x", "3x", "4x" }, 4, 0, 0 },
            { "acidbass", "accentPattern", "accentPattern", Kind::choice, { "None", "Classic 303", "Four-on-Floor", "Offbeat" }, 1, 0, 0 },
            { "acidbass", "slideAmount", "slideAmount", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "acidbass", "noteDensity", "noteDensity", Kind::twoDecimals, {}, 0, 0.3f, 0.8f },
            { "chordgen", "rhythmPattern", "rhythmPattern", Kind::choice, { "Follow melody", "Sustained 1 bar", "Offbeat Stabs", "Block Chords" }, 0, 0, 0 },
            { "chordgen", "harmonicVariation", "harmonicVariation", Kind::choice, { "None", "Subtle", "Full" }, 0, 0, 0 },
            { "chordgen", "complexity", "complexity", Kind::choice, { "Triads", "7ths", "Jazz" }, 1, 0, 0 },
            { "motifextractor", "arrangement", "arrangement", Kind::choice, { "Sequential", "Alternating", "Call-Response", "Progressive" }, 0, 0, 0 },
            { "motifextractor", "maxMotifLength", "maxMotifLength", Kind::integerContinuous, {}, 0, 4.0f, 16.0f },
            { "motifextractor", "minMotifLength", "minMotifLength", Kind::integerContinuous, {}, 0, 3.0f, 8.0f },
            { "melodyvariationmarkov", "variation", "variation", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "melodyvariationmarkov", "tonality", "tonality", Kind::choice, { "Free", "Loose", "In Key" }, 1, 0, 0 },
            { "melodyvariationmarkov", "density", "density", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "melodyvariationy", "intensity", "intensity", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "melodyvariationy", "rhythm", "rhythm", Kind::choice, { "Preserve", "Vary" }, 0, 0, 0 },
            { "melodyvariationy", "tonality", "tonality", Kind::choice, { "Free", "In Key" }, 1, 0, 0 },
            { "bassfromchord", "pattern", "pattern", Kind::choice, { "Root Notes", "Walking", "Lowest", "Rolling 8th", "Rolling 16th", "Velmor Style" }, 0, 0, 0 },
            { "bassfromchord", "density", "density", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "bassfromchord", "octave", "octave", Kind::choice, { "\xe2\x80\x94", "0", "1", "2" }, 0, 0, 0 },
            { "chordmelodyshuffle", "mode", "mode", Kind::choice, { "Auto", "Bars", "Chords", "Phrases" }, 0, 0, 0 },
            { "chordmelodyshuffle", "depth", "depth", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "chordmelodyshuffle", "keepEnd", "keepEnd", Kind::alternating, {}, 0, 0, 0 },
            { "chord2melody", "density", "density", Kind::continuous, {}, 0, 0.0f, 100.0f },
            { "chord2melody", "noteLength", "noteLength", Kind::continuous, {}, 0, 0.0f, 100.0f },
        };
        return table;
    }

    void showWarning (juce::Component* owner, const juce::String& title, const juce::String& message)
    {
        // owner is dereferenced, so it must not be null.
        MessageOverlay::showWarning (*owner, title, message);
    }
}

// For example, 0.375 becomes 37.5, then 38, and prints as "0.38", while 0.5 prints as "0.50".
juce::String AlgorithmPanel::formatTwoDecimals (double value)
{
    // Round half away from zero on the hundredths, then print exactly two decimals.
    const auto hundredths = std::round (value * 100.0);
    return juce::String (hundredths / 100.0, 2);
}

// Returns the current index first, then other indices in random order without repeats, then the
// current index again as padding. With index 1, four choices and six variations, the result is 1,
// then 0, 2 and 3 shuffled, then 1 and 1. A count of zero or less still gives one element.
std::vector<int> AlgorithmPanel::varyChoice (int currentIndex, int numChoices, int variationCount)
{
    std::vector<int> result { currentIndex };
    if (variationCount > 1 && numChoices > 1)
    {
        std::vector<int> others;
        for (int i = 0; i < numChoices; ++i)
            if (i != currentIndex)
                others.push_back (i);

        juce::Random random;
        // Fisher-Yates shuffle: nextInt (k + 1) yields 0 to k, so an element may also stay where
        // it is.
        for (int k = (int) others.size() - 1; k >= 1; --k)
            std::swap (others[(size_t) k], others[(size_t) random.nextInt (k + 1)]);

        // Limits the copy to the indices there are, which keeps the end iterator inside others.
        const auto take = juce::jmin ((int) others.size(), variationCount - 1);
        result.insert (result.end(), others.begin(), others.begin() + take);
    }

    while ((int) result.size() < variationCount)
        result.push_back (currentIndex);
    return result;
}

// Spreads values evenly over 25 percent either side of the current one, cut to the allowed range.
// For 90 within 0 to 100 and three variations, the spread is 22.5, the ends are 67.5 and 100, and
// the values are 67.5, 83.75 and 100. The current value itself need not appear. A current value of
// 0 has no spread.
std::vector<float> AlgorithmPanel::varyContinuous (float current, float minimum, float maximum, int variationCount)
{
    if (variationCount <= 0)
        return {};
    // Returned early because the step below divides by variationCount - 1.
    if (variationCount == 1)
        return { current };

    const auto spread = 0.25f * current;
    const auto lo = juce::jmax (current - spread, minimum);
    const auto hi = juce::jmin (current + spread, maximum);

    std::vector<float> values;
    for (int i = 0; i < variationCount; ++i)
        values.push_back (lo + (float) i * (hi - lo) / (float) (variationCount - 1));
    return values;
}

// Uses find rather than operator[], which would insert an entry and isn't available in a const
// method. An algorithm with no recorded state counts as having no flags.
bool AlgorithmPanel::anyTogglesEnabled (const juce::String& algorithmId) const
{
    const auto found = parameterStates.find (algorithmId);
    if (found == parameterStates.end())
        return false;
    for (const auto& entry : found->second)
        if (entry.second.vary)
            return true;
    return false;
}

// Builds one parameter object per variation. Each flagged parameter gets a list of values, and
// variation i takes entry i from every list, so parameters change side by side: two flagged
// parameters and a count of 3 give 3 objects, not 9.
std::vector<juce::var> AlgorithmPanel::buildVariedParameters (const juce::String& algorithmId, const juce::var& shared,
                                                              int variationCount) const
{
    std::map<juce::String, std::vector<juce::var>> explorationVariants;

    const auto states = parameterStates.find (algorithmId);
    if (states != parameterStates.end())
    {
        for (const auto& parameter : getExploredParameters())
        {
            if (algorithmId != parameter.algorithmId)
                continue;
            const auto state = states->second.find (parameter.stateKey);
            if (state == states->second.end() || ! state->second.vary)
                continue;

            // Starts from the text in the shared object, not from the control. A missing property
            // gives an empty string, which parses as 0 or, for a choice, normally leads to
            // notFoundIndex.
            const auto current = shared.getProperty (parameter.valueKey, {}).toString();
            std::vector<juce::var> values;

            switch (parameter.kind)
            {
                case Kind::choice:
                {
                    auto index = parameter.notFoundIndex;
                    for (size_t i = 0; i < parameter.choices.size(); ++i)
                    {
                        if (current == juce::String::fromUTF8 (parameter.choices[i]))
                        {
                            index = (int) i;
                            break;
                        }
                    }
                    for (auto chosen : varyChoice (index, (int) parameter.choices.size(), variationCount))
                        values.push_back (juce::String::fromUTF8 (parameter.choices[(size_t) chosen]));
                    break;
                }
                case Kind::continuous:
                case Kind::integerContinuous:
                case Kind::twoDecimals:
                {
                    // With a density of "0.50" and three variations, varyContinuous gives 0.375,
                    // 0.5 and 0.625, which are sent as "0.38", "0.50" and "0.63".
                    const auto x = parameter.kind == Kind::integerContinuous ? (float) current.getIntValue()
                                                                             : current.getFloatValue();
                    for (auto value : varyContinuous (x, parameter.minimum, parameter.maximum, variationCount))
                        values.push_back (parameter.kind == Kind::twoDecimals ? formatTwoDecimals (value)
                                                                              : truncatedText (value));
                    break;
                }
                case Kind::alternating:
                    for (int i = 0; i < variationCount; ++i)
                        values.push_back (i % 2 == 0 ? "true" : "false");
                    break;
            }

            // octaveEnabled has to follow the octave of the same variation, so it is derived here
            // entry by entry. This comes before the move below, which empties values.
            if (juce::String (parameter.valueKey) == "octave")
            {
                std::vector<juce::var> enabled;
                for (const auto& octave : values)
                    enabled.push_back (octave.toString() == emDash ? "false" : "true");
                explorationVariants["octaveEnabled"] = std::move (enabled);
            }
            explorationVariants[parameter.valueKey] = std::move (values);
        }
    }

    std::vector<juce::var> result;
    for (int i = 0; i < variationCount; ++i)
    {
        // Every variation needs its own object, because copies of a var share the same
        // DynamicObject. The shared properties go in first, the varied ones replace them, and
        // variationCount is set last to 1, since each object stands for a single variation.
        auto* object = new juce::DynamicObject();
        if (auto* source = shared.getDynamicObject())
            for (const auto& property : source->getProperties())
                object->setProperty (property.name, property.value);
        for (const auto& [key, values] : explorationVariants)
            if (i < (int) values.size())
                object->setProperty (key, values[(size_t) i]);
        object->setProperty ("variationCount", 1);
        result.push_back (juce::var (object));
    }

    // Reached when variationCount is zero or less; the caller then still has one object to send.
    if (result.empty())
        result.push_back (shared);
    return result;
}

// Collects the values of the selected algorithms into one flat object. Some keys are used by
// several blocks, such as density and tonality, and there the last selected block in blockOrder
// sets the value, so changing that order can change the result.
juce::var AlgorithmPanel::buildParameterObject (const juce::StringArray& selectedIds) const
{
    auto* object = new juce::DynamicObject();
    // The var takes a counted reference to the object, so the raw pointer captured by set stays
    // valid while params exists.
    juce::var params (object);
    const auto set = [object] (const char* key, const juce::var& value) { object->setProperty (key, value); };

    for (const auto* block : blockOrder)
    {
        const juce::String id (block);
        if (! selectedIds.contains (id))
            continue;

        if (id == "shrinkexpand")
        {
            set ("expansionFactor", factorBox.getText());
        }
        else if (id == "acidbass")
        {
            set ("melodySource", melodySourceChips != nullptr ? melodySourceChips->getSelectedText() : juce::String ("Patterns"));
            set ("accentPattern", accentBox.getText());
            set ("slideAmount", truncatedText (slideSlider.getValue()));
            set ("noteDensity", formatTwoDecimals (noteDensitySlider.getValue()));
        }
        else if (id == "chordgen")
        {
            set ("rhythmPattern", chordRhythmBox.getText());
            set ("harmonicVariation", harmonicBox.getText());
            set ("complexity", complexityBox.getText());
        }
        else if (id == "motifextractor")
        {
            set ("arrangement", arrangementBox.getText());
            set ("maxMotifLength", truncatedText (maxLengthSlider.getValue()));
            set ("minMotifLength", truncatedText (minLengthSlider.getValue()));
        }
        else if (id == "melodyvariationmarkov")
        {
            set ("variation", truncatedText (markovVariationSlider.getValue()));
            set ("tonality", markovTonalityBox.getText());
            set ("density", truncatedText (markovDensitySlider.getValue()));
        }
        else if (id == "melodyvariationy")
        {
            set ("intensity", truncatedText (intensitySlider.getValue()));
            set ("rhythm", yRhythmBox.getText());
            set ("tonality", yTonalityBox.getText());
        }
        else if (id == "bassfromchord")
        {
            set ("pattern", bassPatternBox.getText());
            set ("density", truncatedText (bassDensitySlider.getValue()));
            const auto octave = octaveChips != nullptr ? octaveChips->getSelectedText() : juce::String ("1");
            set ("octave", octave);
            set ("octaveEnabled", octave == emDash ? "false" : "true");
        }
        else if (id == "chordmelodyshuffle")
        {
            set ("mode", shuffleModeBox.getText());
            set ("depth", truncatedText (depthSlider.getValue()));
            set ("keepEnd", keepEndToggle.getState() ? "true" : "false");
        }
        else if (id == "chord2melody")
        {
            set ("source", methodChips != nullptr ? methodChips->getSelectedText() : juce::String());
            set ("density", truncatedText (c2mDensitySlider.getValue()));
            set ("noteLength", truncatedText (noteLengthSlider.getValue()));
            set ("lowNote", lowNote);
            set ("highNote", highNote);
        }
    }

    set ("variationCount", countSelector.getCount());
    return params;
}

// Runs one press of the button: checks the input and selection, builds the parameters, plans the
// requests and then sends them. The replies arrive through the callback given to runAlgorithms.
void AlgorithmPanel::generate()
{
    if (! hasInput())
    {
        showWarning (this, "No Recording", "Please record some MIDI first.");
        return;
    }

    juce::StringArray ids;
    for (auto* card : getAllCards())
        if (card->isSelected())
            ids.add (card->getId());

    if (ids.isEmpty())
    {
        showWarning (this, "No Algorithms Selected", "Please select at least one algorithm.");
        return;
    }

    auto shared = buildParameterObject (ids);
    // Not null, because buildParameterObject creates a DynamicObject. Additions made through this
    // pointer also reach the copies of shared in the requests, as they refer to the same object.
    auto* object = shared.getDynamicObject();
    const auto variationCount = countSelector.getCount();

    addChordsAndLoop (*object);

    generateButton.setEnabled (false);
    generateButton.setText ("Generating...");

    auto& log = PluginLogger::getInstance();
    log.info ("AlgorithmPanel: Starting generation with " + juce::String (ids.size())
              + " algorithms, variationCount=" + juce::String (variationCount));

    const auto input = inputRoll->getLoopRegionMidi();

    bool anyFlagged = false;
    for (const auto& id : ids)
    {
        const auto flagged = anyTogglesEnabled (id);
        log.debug ("AlgorithmPanel: anyTogglesEnabled(" + id + ") = " + (flagged ? "true" : "false"));
        if (flagged)
        {
            anyFlagged = true;
            break;
        }
    }

    // The requests are counted before any is made: none can come back while this runs.
    std::vector<std::pair<juce::StringArray, juce::var>> requests;
    // Without flags, one request covers all algorithms. Otherwise each unflagged algorithm gets
    // one request with the full count, and each flagged one gets a request per variation: three
    // algorithms, one of them flagged, and a count of 4 make 1 + 1 + 4 = 6 requests.
    if (! anyFlagged)
        requests.emplace_back (ids, shared);
    else
    {
        for (const auto& id : ids)
        {
            if (! anyTogglesEnabled (id))
            {
                requests.emplace_back (juce::StringArray (id), shared);
                continue;
            }

            const auto varied = buildVariedParameters (id, shared, variationCount);
            log.info ("AlgorithmPanel: Generating " + juce::String ((int) varied.size()) + " variations for " + id
                      + " with parameter exploration");
            for (const auto& params : varied)
                requests.emplace_back (juce::StringArray (id), params);
        }
    }

    // Held by a shared_ptr copied into each callback, so the tally lasts until the last reply has
    // been handled, even though generate has returned by then.
    auto press = std::make_shared<PressOutcome>();
    press->pendingRequests = (int) requests.size();
    juce::Component::SafePointer<AlgorithmPanel> safeThis (this);
    for (const auto& [runIds, params] : requests)
        processor.runAlgorithms (
            input, runIds, params,
            [safeThis, press] (juce::Array<Generation> results, juce::StringArray failures) {
            if (auto* panel = safeThis.getComponent())
                panel->handleResults (std::move (results), failures, *press);
            },
            this);
}

// Handles the reply to one request: restores the button, stores the results, updates the tally of
// the press and arms the first result.
void AlgorithmPanel::handleResults (juce::Array<Generation> results, const juce::StringArray& failures,
                                    PressOutcome& press)
{
    generateButton.setEnabled (true);
    generateButton.setText ("Generate");
    updateGenerateButtonText();

    PluginLogger::getInstance().info ("AlgorithmPanel: Received " + juce::String (results.size()) + " generated variations");

    auto& manager = processor.getGenerationManager();
    const auto& history = manager.getGenerations();
    // Read before addGenerations, since afterwards the last entry could be one of the new results.
    // With an empty history the target stays empty.
    const auto inheritedTarget = history.isEmpty() ? juce::String() : history.getLast().targetReceiverUuid;
    for (auto& generation : results)
        if (generation.targetReceiverUuid.isEmpty())
            generation.targetReceiverUuid = inheritedTarget;

    manager.addGenerations (results);

    --press.pendingRequests;
    press.generated += results.size();
    for (const auto& reason : failures)
        press.failures.addIfNotAlreadyThere (reason);

    // Waits for the last reply, so one failed request among successful ones raises no warning.
    // Identical reasons were merged above and appear once.
    if (press.pendingRequests == 0 && press.generated == 0)
        showWarning (this, "Generation Failed",
                     describeFailure ("No variations were generated.", press.failures, " Check the log for details."));

    if (results.isEmpty())
        return;

    // Looks the first result up in the manager by id and arms the stored entry. A reply with no
    // results has already returned, so getReference (0) is valid.
    const auto firstId = results.getReference (0).id;
    for (const auto& generation : manager.getGenerations())
    {
        if (generation.id != firstId)
            continue;
        // A loop from 4 to 12 gives a length of 8; without an end time above 0 the length is 4. A
        // generation with no target gets slot -1.
        const auto loopLength = generation.loopEndTime > 0.0 ? generation.loopEndTime - generation.loopStartTime : 4.0;
        const auto slot = generation.targetReceiverUuid.isNotEmpty()
                              ? processor.getRegistry().findSlotByUuid (generation.targetReceiverUuid)
                              : -1;
        processor.armGeneration (generation.midi, generation.generationTempo, loopLength, generation.id, slot);
        break;
    }
}
