/*
 * Derives a rescaled copy of the wait periods and holds the one mutable record that callers share
 * by reference.
 */
#include "Timing.h"

#include <algorithm>
#include <cmath>

Timing Timing::scaled(double factor) const
{
    Timing t = *this;
    // A period added to the record must be listed here too, or it keeps its unscaled value.
    int *periods[] = {
        &t.fadeStepMs,         &t.fadeStepSlowMs,    &t.welcomePauseMs,    &t.reconnectStepMs,
        &t.reconnectDoneMs,    &t.flashRedMs,        &t.flashPlainMs,      &t.slideStepMs,
        &t.idleSlideShowMs,    &t.idleSlideGapMs,    &t.pulseHeartbeatMs,  &t.pulseQuietMs,
        &t.pulseIdleRequestMs, &t.pulseRetryMs,      &t.pulseRetryFirstMs, &t.boardRowMs,
        &t.boardInVisitMs,     &t.alertHalfPeriodMs, &t.beepLoopMs,        &t.marqueeStepMs,
        &t.hotKeyPollMs,       &t.panelHideMs,       &t.filterDelayMs,     &t.idleRequestPollMs,
        &t.notSelectedPauseMs};
    // With factor 0.1, 15 becomes 2, while 1 rounds to 0 and is raised to 1.
    for (int *p : periods)
        *p = std::max(1, int(std::lround(*p * factor)));
    return t;
}

Timing &timing()
{
    // Built on the first call; assigning through the returned reference changes what later readers
    // get.
    static Timing t;
    return t;
}
