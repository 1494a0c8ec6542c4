/*
 * Carries one run of requests to a language model, from the button press to the finished
 * generations. onAI2GenerateClicked checks the input and freezes the prompts and settings in
 * runState; requestNextAI2Variation then sends one request, and its callback leads to
 * onAI2VariationReceived or onAI2GenerationError. A reply passes through addAIGeneration, which
 * cleans it, turns it into MIDI and adds it to the history; after that either scheduleNextRequest
 * continues the run or resetRun ends it. ai2Running ties these steps together: handlers that find
 * it false do nothing. The bypass button takes the loop's own notes through the same parser
 * without a model, and the prompt viewer shows the texts a run would send.
 */
#include "ui/ai/AiTab.h"

#include "core/MidiProcessor.h"
#include "core/PluginLogger.h"
#include "core/SettingsManager.h"
#include "llm/MusicContext.h"
#include "llm/NotePostProcessing.h"
#include "llm/PromptBuilder.h"
#include "registry/SharedRegistry.h"
#include "ui/ai/PromptViewerComponent.h"
#include "ui/generations/PianoRoll.h"

namespace
{
    // A note-on with velocity 0 counts as a note-off in JUCE's isNoteOn(), so it is not counted
    // here.
    int countSoundingNoteOns (const juce::MidiBuffer& midi)
    {
        int count = 0;
        for (const auto metadata : midi)
            if (metadata.getMessage().isNoteOn())
                ++count;
        return count;
    }

    // Used by both the run and the prompt viewer, so the two build their texts from the same
    // fields. The chip value "None" is sent as "Natural"; other genres go through as they are.
    AIPromptRequest makeRequest (const juce::String& genre, float boldness)
    {
        AIPromptRequest request;
        request.genre = genre == "None" ? juce::String ("Natural") : genre;
        request.sourceType = "Auto";
        request.targetType = "Auto";
        request.promptMode = "Natural Language";
        request.boldness = boldness;
        return request;
    }

    // Starts with a blank line because it is appended to an error message and should stand apart
    // from it in the box.
    juce::String countLine (int generated)
    {
        return "\n\n" + juce::String (generated) + " variation(s) generated successfully.";
    }

    // The Markdown code fence that models often put around JSON; addAIGeneration strips it.
    const juce::String fence ("```");
}

//==============================================================================
bool AiTab::hasRecording() const
{
    // Any other recorder state counts as having no recording, so Generate and Bypass refuse to
    // start in it.
    return processor.getRecorder().getState() == RecordState::stopped;
}

juce::MidiBuffer AiTab::copyTake() const
{
    juce::MidiBuffer take;
    juce::int64 length = 0;
    processor.getRecorder().copyRecording (take, length);
    return take;
}

// The tempo the input is measured in: the recording's own if it is above zero, else the host's.
double AiTab::analysisTempoNow() const
{
    const auto recording = processor.getRecordingTempo();
    return recording > 0.0 ? recording : processor.getHostTempo();
}

// Falls back to "AI" so that a generation's title never starts with an empty name.
juce::String AiTab::providerNameFor (const juce::String& id) const
{
    const auto name = SettingsManager::getInstance().getProviderById (id).name;
    return name.isNotEmpty() ? name : juce::String ("AI");
}

// Builds the parts that AI and bypass generations have in common; the caller sets the title and
// adds the result to the history. File numbers are padded to two digits: 7 gives
// "generation_07.mid".
Generation AiTab::makeGeneration (const juce::MidiBuffer& midi, double loopLengthSeconds) const
{
    const auto& generations = processor.getGenerationManager().getGenerations();
    const auto hostTempo = processor.getHostTempo();
    const auto recordingTempo = processor.getRecordingTempo();
    const auto rate = processor.getPreparedSampleRate();

    Generation generation;
    generation.id = juce::Uuid().toString();
    generation.filename = "generation_" + juce::String (processor.getGenerationManager().takeGenerationNumber()).paddedLeft ('0', 2) + ".mid";
    generation.midi = midi;
    generation.sampleRateHz = rate > 0.0 ? rate : 44100.0;
    generation.generationTempo = hostTempo;
    // Keeps the loop's length in beats when the host runs at another tempo than the recording: 8 s
    // recorded at 120 BPM are 16 beats, which last 8 * 120 / 60 = 16 s at 60 BPM. If any of the
    // three values is not above zero, the length is taken over unscaled.
    generation.loopEndTime = loopLengthSeconds > 0.0 && recordingTempo > 0.0 && hostTempo > 0.0
                                 ? loopLengthSeconds * recordingTempo / hostTempo
                                 : loopLengthSeconds;
    // Inherits the receiver of the newest generation so far. This works because the new one is not
    // in the list yet.
    if (! generations.isEmpty())
        generation.targetReceiverUuid = generations.getLast().targetReceiverUuid;
    return generation;
}

void AiTab::armGeneration (const Generation& generation)
{
    // Without a loop end there is no length to compute, so 4 seconds are used.
    const auto loopLength = generation.loopEndTime > 0.0 ? generation.loopEndTime - generation.loopStartTime : 4.0;
    // Slot -1 stands for a generation that names no receiver.
    const auto slot = generation.targetReceiverUuid.isNotEmpty()
                          ? processor.getRegistry().findSlotByUuid (generation.targetReceiverUuid)
                          : -1;
    processor.armGeneration (generation.midi, generation.generationTempo, loopLength, generation.id, slot);
}

//==============================================================================
std::unique_ptr<LLMProvider> AiTab::getDefaultProvider()
{
    auto& settings = SettingsManager::getInstance();
    auto& log = PluginLogger::getInstance();

    // The page's own choice goes before the default from the settings. Each way of failing below
    // gives nullptr, which callers must check.
    const auto id = selectedProviderId.isNotEmpty() ? selectedProviderId : settings.getDefaultProviderId();
    if (id.isEmpty())
    {
        log.info ("No provider selected or set as default");
        return nullptr;
    }

    const auto entry = settings.getProviderById (id);
    // An entry with an empty id is how a failed lookup shows, for example when the chosen provider
    // has since been removed.
    if (entry.id.isEmpty())
    {
        log.info ("Selected provider not found: " + id);
        return nullptr;
    }

    log.debug ("getDefaultProvider - Using provider: " + entry.name + " (ID: " + id + ")");
    return createLLMProvider (entry);
}

void AiTab::onAI2GenerateClicked()
{
    // A second run would overwrite the runState and counters that the first still depends on.
    if (ai2Running)
        return;

    if (onInputInfoRefresh)
        onInputInfoRefresh();

    if (! hasRecording())
    {
        showMessage ("No Recording", "Please record or load some MIDI first.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    const auto prompt = promptEditor.getText().trim();
    if (prompt.isEmpty())
    {
        showMessage ("Empty Prompt", "Please enter what you want the AI to create.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    // Remembered even when no provider can take it.
    auto& settings = SettingsManager::getInstance();
    settings.addRecentAI2Prompt (prompt);
    settings.save();

    // This provider is built only to see whether one is available and is dropped at once; each
    // request creates its own.
    if (getDefaultProvider() == nullptr)
    {
        showMessage ("No Provider", "No default LLM provider configured. Please set one up in Configuration.",
                     juce::MessageBoxIconType::WarningIcon);
        return;
    }

    AI2RunState state;
    state.prompt = prompt;
    state.providerId = selectedProviderId.isNotEmpty() ? selectedProviderId : settings.getDefaultProviderId();
    state.genre = selectedGenre;
    state.boldness = (float) boldnessSlider.getValue();
    // Maps boldness linearly to temperature: 0 gives 0.3, 50 gives 0.75 and 100 gives 1.2.
    state.temperature = state.boldness / 100.0f * 0.9f + 0.3f;
    state.hostTempo = processor.getHostTempo();
    state.analysisTempo = processor.getRecordingTempo() > 0.0 ? processor.getRecordingTempo() : state.hostTempo;
    state.loopLengthSeconds = inputRoll.getLoopEnd() - inputRoll.getLoopStart();

    // Loop length in ticks at 480 per quarter note, with the fraction cut off: 8 s at 120 BPM is 8
    // * 2 * 480 = 7680.
    const auto targetTicks = (int) (state.loopLengthSeconds * (state.analysisTempo / 60.0) * 480.0);
    const auto request = makeRequest (state.genre, state.boldness);
    state.systemPrompt = buildSystemPrompt (request);
    // Built once per run, so every variation is asked for with the same text, even if the roll or
    // the prompt is edited meanwhile.
    state.userPrompt = buildUserPrompt (request, inputRoll.getLoopRegionMidi(), processor.getPreparedSampleRate(),
                                        state.analysisTempo, prompt, targetTicks);
    runState = state;

    // The count is copied, so pressing another chip during the run does not change its length.
    ai2TargetCount = countSelector.getCount();
    ai2CompletedCount = 0;
    unusableRepliesInARow = 0;
    // Counters, flag and button must all be set before the first request. A provider that fails at
    // once calls back from inside generate: with the flag still false the error would be dropped,
    // and disabling the button afterwards would undo resetRun and leave it disabled.
    ai2Running = true;
    generateButton.setEnabled (false);
    requestNextAI2Variation();
}

void AiTab::requestNextAI2Variation()
{
    if (ai2CompletedCount >= ai2TargetCount)
    {
        resetRun();
        return;
    }

    // The number is the variation being sought, not the requests sent: with 1 of 3 done it reads
    // "Generating 2/3...", and it stays there while unusable replies are asked again.
    setGenerateStatus (ai2TargetCount < 2 ? juce::String ("Generating...")
                                          : "Generating " + juce::String (ai2CompletedCount + 1) + "/"
                                                + juce::String (ai2TargetCount) + "...");

    // The entry is read again for every request, so an edit applies from the next one on.
    std::shared_ptr<LLMProvider> provider (getDefaultProvider());
    // Can happen in mid-run, since the settings may change between two requests.
    if (provider == nullptr)
    {
        finishAI2Generation ("Provider became unavailable.");
        return;
    }

    // The callbacks share one owning slot and empty it when they run; `provider` keeps the
    // object alive until generate has returned, since a request that fails at once calls back
    // from inside it.
    auto owner = std::make_shared<std::shared_ptr<LLMProvider>> (provider);
    juce::Component::SafePointer<AiTab> safeThis (this);

    auto onSuccess = [owner, safeThis] (const juce::String& text) {
        // A provider that stores its callbacks would otherwise keep itself alive through the slot
        // they hold. Emptying it also happens when the page is already gone.
        owner->reset();
        if (auto* tab = safeThis.getComponent())
            tab->onAI2VariationReceived (text);
    };

    auto onError = [owner, safeThis] (const juce::String& text) {
        owner->reset();
        if (auto* tab = safeThis.getComponent())
            tab->onAI2GenerationError (text);
    };

    provider->generate (runState.userPrompt, runState.systemPrompt, runState.temperature, std::move (onSuccess),
                        std::move (onError));
}

void AiTab::scheduleNextRequest()
{
    juce::Component::SafePointer<AiTab> safeThis (this);
    // Both the page and the run are checked when the pause is over, because either may have ended
    // during it.
    juce::Timer::callAfterDelay (pauseBetweenRequestsMs, [safeThis] {
        if (auto* tab = safeThis.getComponent(); tab != nullptr && tab->ai2Running)
            tab->requestNextAI2Variation();
    });
}

// Handles a reply and decides how the run goes on. An unusable reply leaves ai2CompletedCount as
// it was, so the same variation is requested again after the pause.
void AiTab::onAI2VariationReceived (const juce::String& replyText)
{
    if (! ai2Running)
        return;

    if (addAIGeneration (replyText))
    {
        ++ai2CompletedCount;
        // Only an unbroken row ends the run: two bad replies, a good one and two more bad ones let
        // it continue.
        unusableRepliesInARow = 0;

        // As after every other run, the first new generation is ready to play.
        if (ai2CompletedCount == 1)
            armGeneration (processor.getGenerationManager().getGenerations().getLast());
    }
    else if (++unusableRepliesInARow >= maxUnusableRepliesInARow)
    {
        // A model that keeps answering without notes would otherwise be asked forever.
        PluginLogger::getInstance().info ("AI 2 sequential generation stopped after "
                                          + juce::String (unusableRepliesInARow) + " unusable replies in a row");
        // The text is put together before finishAI2Generation sets both counters to zero. Unlike
        // the provider error, it states the count even when that is 0.
        finishAI2Generation ("The AI gave no usable notes in " + juce::String (unusableRepliesInARow)
                             + " replies in a row." + countLine (ai2CompletedCount));
        return;
    }

    if (ai2CompletedCount < ai2TargetCount)
        scheduleNextRequest();
    else
        resetRun();
}

void AiTab::onAI2GenerationError (const juce::String& errorText)
{
    if (! ai2Running)
        return;

    PluginLogger::getInstance().info ("AI 2 sequential generation error: " + errorText);

    // Removes a leading code meant for the program: "mvcode:x|No connection" becomes "No
    // connection". Only the first bar counts, and a text without one is shown whole. The log line
    // above keeps the code.
    auto message = errorText;
    if (message.startsWith ("mvcode:") && message.containsChar ('|'))
        message = message.fromFirstOccurrenceOf ("|", false, false);

    // Must come before finishAI2Generation, which clears the count.
    if (ai2CompletedCount > 0)
        message += countLine (ai2CompletedCount);

    finishAI2Generation (message);
}

// Brings the page back to idle after success and failure alike. runState keeps its old values,
// which the next run replaces. The empty status gives the button its normal caption again.
void AiTab::resetRun()
{
    ai2Running = false;
    ai2TargetCount = 0;
    ai2CompletedCount = 0;
    unusableRepliesInARow = 0;
    generateButton.setEnabled (true);
    setGenerateStatus ({});
}

void AiTab::finishAI2Generation (const juce::String& message)
{
    // Reset first, so the page is already usable when the box appears and showGenerationError
    // finds no run active. An empty message ends the run without a box.
    resetRun();
    if (message.isNotEmpty())
        showGenerationError (message);
}

void AiTab::showGenerationError (const juce::String& message)
{
    // During a run the button stays disabled and keeps its progress text.
    if (! ai2Running)
    {
        generateButton.setEnabled (true);
        setGenerateStatus ({});
    }

    const auto text = "Failed to generate: " + message;
    // Line breaks become spaces so that the error takes one line in the log.
    PluginLogger::getInstance().info ("Generation Error shown: " + text.replace ("\n", " "));
    showMessage ("Generation Error", text, juce::MessageBoxIconType::WarningIcon);
}

//==============================================================================
bool AiTab::addAIGeneration (const juce::String& replyText)
{
    // Returns true only once a generation has been added. Every false leaves the history untouched
    // and counts as an unusable reply for onAI2VariationReceived.
    auto& log = PluginLogger::getInstance();

    try
    {
        auto t = replyText.trim();

        // Drops the whole first line, so a language tag after the fence goes too: "```json", a
        // line break and "[...]" leave "[...]". With no line break the text stays and fails the
        // bracket test below.
        if (t.startsWith (fence))
        {
            const auto lineFeed = t.indexOfChar ('\n');
            if (lineFeed >= 1)
                t = t.substring (lineFeed + 1);
        }
        if (t.trimEnd().endsWith (fence))
        {
            // A fence at position 0 is not cut; such a text is rejected below.
            const auto last = t.lastIndexOf (fence);
            if (last >= 1)
                t = t.substring (0, last);
        }
        t = t.trim();

        // Only a bare array is accepted. A sentence before it makes the reply unusable, as the
        // text is not searched for a bracket.
        if (! t.startsWith ("["))
        {
            log.info ("AI returned invalid format: " + t.substring (0, 100));
            return false;
        }
        // Catches replies cut off before the array was closed, and also those with words after it.
        if (! t.endsWith ("]"))
        {
            log.info ("AI returned incomplete JSON");
            return false;
        }

        const auto sampleRate = processor.getPreparedSampleRate();
        const auto hostTempo = processor.getHostTempo();
        const auto analysisTempo = analysisTempoNow();
        const auto loopLength = inputRoll.getLoopEnd() - inputRoll.getLoopStart();

        auto options = makePostProcessOptions (SettingsManager::getInstance().getPostProcessToggles());
        // Without a recording there is no take to find a key in, so the options stay as the
        // toggles made them.
        if (hasRecording())
        {
            // The key comes from the whole take here, while the bypass run takes it from the loop
            // region alone.
            options.key = buildMusicContext (copyTake(), sampleRate, analysisTempo).key;
            // Two octaves either side of middle C, which is MIDI note 60.
            options.minPitch = 36;
            options.maxPitch = 84;
            options.targetLengthTicks = (int) (loopLength * (analysisTempo / 60.0) * 480.0);
        }

        // Parsed with the host tempo, the same one makeGeneration stamps on the result and scales
        // the loop to.
        const auto midi = parseAiNotesToMidi (t, sampleRate, hostTempo, options);
        if (midi.isEmpty())
        {
            log.info ("Generated MIDI is empty");
            return false;
        }

        const auto notes = countSoundingNoteOns (midi);
        // MIDI that is not empty may still hold no notes. From 1 to 1000 are accepted; 1001 is
        // refused.
        if (notes == 0 || notes > 1000)
        {
            log.info ("Generated MIDI has invalid note count: " + juce::String (notes));
            return false;
        }

        // Made only after every check, so a rejected reply uses up no generation number.
        auto generation = makeGeneration (midi, loopLength);
        const auto providerName = providerNameFor (runState.providerId);
        // The title holds at most 25 characters of the prompt: one of 25 is shown whole, one of 26
        // loses its last and gets "...".
        generation.transformationType = providerName + ": " + runState.prompt.substring (0, 25)
                                        + (runState.prompt.length() > 25 ? "..." : "");

        // Reference-counted: the juce::var below takes ownership, so it is not deleted here.
        auto* parameters = new juce::DynamicObject();
        parameters->setProperty ("boldness", runState.boldness);
        parameters->setProperty ("prompt", runState.prompt);
        parameters->setProperty ("provider", providerName);
        generation.parameters = juce::var (parameters);

        // Goes to the end of the list, where onAI2VariationReceived picks it up to arm it.
        processor.getGenerationManager().addGeneration (generation);
        log.info ("AI generation added: " + generation.filename + " (" + generation.id.substring (0, 8) + ") - "
                  + generation.transformationType);
        return true;
    }
    catch (...)
    {
        // An exception is treated like any other unusable reply and does not travel on into the
        // provider's callback.
        log.info ("Failed to parse AI response");
        return false;
    }
}

// Writes the loop's notes as JSON and parses them as if a model had replied, which shows what
// post-processing alone does to them. It leaves the run's counters and flag alone and does not arm
// the result.
void AiTab::onPassthroughClicked()
{
    auto& log = PluginLogger::getInstance();
    log.debug ("LeftPanel::onPassthroughClicked - Testing post-processing without LLM");

    if (! hasRecording())
    {
        showMessage ("No Recording", "Please record or load some MIDI first.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    const auto sampleRate = processor.getPreparedSampleRate();
    const auto hostTempo = processor.getHostTempo();
    const auto analysisTempo = analysisTempoNow();
    const auto loopLength = inputRoll.getLoopEnd() - inputRoll.getLoopStart();

    const auto notes = inputRoll.getLoopRegionMidi();
    const auto json = MidiProcessor::midiToJson (notes, sampleRate, analysisTempo, 0);
    log.debug ("Passthrough input JSON: " + json.substring (0, 200) + "...");

    auto options = makePostProcessOptions (SettingsManager::getInstance().getPostProcessToggles());
    options.key = buildMusicContext (notes, sampleRate, analysisTempo).key;
    options.minPitch = 36;
    options.maxPitch = 84;
    options.targetLengthTicks = (int) (loopLength * (analysisTempo / 60.0) * 480.0);
    log.debug ("Passthrough config: key=" + options.key + ", pitch=" + juce::String (options.minPitch) + "-"
               + juce::String (options.maxPitch) + ", maxTicks=" + juce::String (options.targetLengthTicks));

    const auto midi = parseAiNotesToMidi (json, sampleRate, hostTempo, options);
    if (midi.isEmpty())
    {
        showMessage ("Processing Error", "Post-processing produced no output.", juce::MessageBoxIconType::WarningIcon);
        return;
    }

    log.info ("Passthrough result: " + juce::String (countSoundingNoteOns (midi)) + " notes after post-processing");

    auto generation = makeGeneration (midi, loopLength);
    // Keeps the number and changes only the prefix: "generation_07.mid" becomes
    // "passthrough_07.mid".
    generation.filename = generation.filename.replace ("generation_", "passthrough_");
    generation.transformationType = "Passthrough (Post-Process Test)";
    // Drops the receiver that makeGeneration copied from the previous generation.
    generation.targetReceiverUuid = {};
    processor.getGenerationManager().addGeneration (generation);
}

//==============================================================================
void AiTab::onAI2ShowPromptClicked()
{
    PluginLogger::getInstance().debug ("LeftPanel::onAI2ShowPromptClicked - Showing full prompt");

    // An open window keeps the texts it was opened with; close it and press again to see the
    // current ones.
    if (auto* open = promptViewer.getComponent())
    {
        open->toFront (true);
        return;
    }

    // Neither a prompt nor a recording is required here. The texts come from the controls as they
    // stand now, not from runState, so they can differ from what an active run is sending.
    const auto prompt = promptEditor.getText().trim();
    const auto request = makeRequest (selectedGenre, (float) boldnessSlider.getValue());
    const auto tempo = processor.getRecordingTempo() > 0.0 ? processor.getRecordingTempo() : processor.getHostTempo();
    const auto targetTicks = (int) (tempo / 60.0 * (inputRoll.getLoopEnd() - inputRoll.getLoopStart()) * 480.0);
    const auto systemPrompt = buildSystemPrompt (request);
    const auto userPrompt = buildUserPrompt (request, inputRoll.getLoopRegionMidi(), processor.getPreparedSampleRate(),
                                             tempo, prompt, targetTicks);

    auto* window = new PromptViewerWindow (*this);
    window->setContentOwned (new PromptViewerComponent (systemPrompt, userPrompt), true);
    window->setResizable (true, false);
    window->setUsingNativeTitleBar (true);
    window->setAlwaysOnTop (true);
    window->centreAroundComponent (this, 800, 600);
    window->addToDesktop();
    window->setVisible (true);
    // A SafePointer does not own the window. It becomes null when the window is deleted, and the
    // next press then opens a new one.
    promptViewer = window;
}
