// One line of progress on standard error, redrawn in place, for an administrator at a terminal.
// When standard error is not a terminal nothing is ever written, so that a cron mail stays empty.
#pragma once

#include <string>

// Whether standard error is a terminal, so that progress and the closing line are shown.
bool ProgressLineWanted();

// Draws "VtlDataQuery: <text>" over the line shown before, at most ten times a second; safe to
// call from several threads.
void ShowProgress(const std::string& text);

// As ShowProgress, whatever the time since the last drawing.
void ShowProgressNow(const std::string& text);

// Blanks the line and puts the cursor back at its start; nothing when no line is shown.
void ClearProgress();
