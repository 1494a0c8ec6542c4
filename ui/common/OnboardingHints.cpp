/*
 * Picks the status text by priority: a running notice blocks everything else, then come missing
 * input, no generations and the timed results hint. The time stamps use 0 for "not showing" and
 * are compared with the caller's time, so both methods need times from the same clock.
 */
#include "ui/common/OnboardingHints.h"

void OnboardingHints::updateOnboardingHint (StatusBar& statusBar, int recordState, int numGenerations,
                                            juce::int64 nowMilliseconds)
{
    constexpr int recording = 1, stoppedWithTake = 2;
    constexpr double resultsHintSeconds = 10.0;

    if (noticeShownAt > 0)
    {
        if ((double) (nowMilliseconds - noticeShownAt) * 0.001 < noticeSeconds)
            return;

        // No return here: the hint that is due now is set in this same call.
        noticeShownAt = 0;
        statusBar.clearStatus();
    }

    if (recordState != recording && recordState != stoppedWithTake)
    {
        statusBar.setStatus (noInputHint);
    }
    else if (numGenerations == 0)
    {
        statusBar.setStatus (generateHint);
    }
    else if (numGenerations > lastGenerationCount)
    {
        statusBar.setStatus (resultsHint);
        resultsHintShownAt = nowMilliseconds;
        lastGenerationCount = numGenerations;
    }
    else if (resultsHintShownAt > 0
             && (double) (nowMilliseconds - resultsHintShownAt) * 0.001 >= resultsHintSeconds)
    {
        statusBar.clearStatus();
        resultsHintShownAt = 0;
    }
}

void OnboardingHints::showNotice (StatusBar& statusBar, const juce::String& text, juce::int64 nowMilliseconds)
{
    statusBar.setStatus (text);
    // A stamp of 0 would read as no notice, so it is at least 1.
    noticeShownAt = juce::jmax ((juce::int64) 1, nowMilliseconds);
}
