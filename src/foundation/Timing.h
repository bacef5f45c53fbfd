#pragma once

// Every period the program waits for, in milliseconds, with the production values as
// defaults. Tests scale the record down; production never changes it.

struct Timing {
    // login window
    int fadeStepMs = 10;       // fade-in step while the opacity is below 200
    int fadeStepSlowMs = 15;   // fade-in step from 200 on
    int welcomePauseMs = 1000; // " Benvindo Zimbeta" before the main panel shows
    // reconnect window
    int reconnectStepMs = 1000;
    int reconnectCountdown = 15; // steps, not milliseconds
    int reconnectDoneMs = 500;
    // flashed status messages
    int flashRedMs = 1000;
    int flashPlainMs = 2000;
    // sliding windows
    int slideStepMs = 10;
    // idle screen
    int idleSlideShowMs = 6000;
    int idleSlideGapMs = 1000;
    int idleRequestPollMs = 100; // a request is noticed within this while no show runs
    // dashboard pulse
    int pulseHeartbeatMs = 500;
    int pulseQuietMs = 5000;
    int pulseIdleRequestMs = 15000;
    int pulseRetryFirstMs = 1000; // after a break; doubled while it lasts,
    int pulseRetryMs = 60000;     // up to this
    int boardRowMs = 300;
    int boardInVisitMs = 1000;
    // dashboard alerts, beeps and marquee
    int alertHalfPeriodMs = 800;
    int beepLoopMs = 3000;
    int marqueeStepMs = 50;
    // main panel and appointment panel
    int hotKeyPollMs = 1;
    int panelHideMs = 200;
    int filterDelayMs = 500;
    // period dialogs: the pause after saying that no client (representative) was chosen
    int notSelectedPauseMs = 500;

    // A copy with every period multiplied by the factor (at least 1 ms); the countdown
    // length stays.
    Timing scaled(double factor) const;
};

// The record in force for the whole process.
Timing &timing();
