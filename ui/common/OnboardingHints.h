#pragma once

#include "ui/common/StatusBar.h"

/** Chooses the onboarding hint of the status bar from the input's record state and the number of
    generations; the editor calls updateOnboardingHint from its 100 ms timer.

    Without an input it asks for one, with an input but no generations it points at Generate, and
    each time the number of generations exceeds the highest seen so far it says where results go,
    for 10 seconds. The highest count only grows, so deletions do not bring the hint back; a new
    instance starts at 0. Message thread only.
*/
class OnboardingHints
{
public:
    static constexpr const char* noInputHint = "Record MIDI or drag a file to get started";
    static constexpr const char* generateHint = "Choose an algorithm and click Generate";
    static constexpr const char* resultsHint = "Results appear in the right panel";

    /** recordState: the recorder's state (0 idle, 1 recording, 2 stopped with a take);
        nowMilliseconds: wall-clock time (juce::Time::currentTimeMillis() in the editor). */
    void updateOnboardingHint (StatusBar& statusBar, int recordState, int numGenerations,
                               juce::int64 nowMilliseconds);

    /** Shows a notice (what just happened to the input) in place of the hints for noticeSeconds;
        then the hints come back. */
    void showNotice (StatusBar& statusBar, const juce::String& text, juce::int64 nowMilliseconds);
    static constexpr double noticeSeconds = 10.0;

    int getLastGenerationCount() const noexcept { return lastGenerationCount; }
    juce::int64 getResultsHintShownAt() const noexcept { return resultsHintShownAt; }

private:
    int lastGenerationCount = 0;
    juce::int64 resultsHintShownAt = 0;
    juce::int64 noticeShownAt = 0;
};
