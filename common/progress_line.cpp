#include "common/progress_line.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);

struct ProgressState {
  std::mutex mutex;
  std::size_t shownWidth = 0;  // 0: no line is shown
  Clock::time_point lastDrawing{};
  bool drawnOnce = false;
};

ProgressState& State() {
  static ProgressState state;
  return state;
}

// Blanks the shown line; the caller holds the mutex.
void ClearLocked(ProgressState& state) {
  if (state.shownWidth == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(state.shownWidth), "");
  std::fflush(stderr);
  state.shownWidth = 0;
}

void Draw(const std::string& text, bool always) {
  if (!ProgressLineWanted()) return;
  ProgressState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  Clock::time_point now = Clock::now();
  if (!always && state.drawnOnce && now - state.lastDrawing < kRedrawInterval) return;
  state.drawnOnce = true;
  state.lastDrawing = now;
  std::string line = "VtlDataQuery: " + text;
  // Blanks cover what is left of a longer line before.
  std::size_t width = line.size();
  if (width < state.shownWidth) line.append(state.shownWidth - width, ' ');
  std::fprintf(stderr, "\r%s", line.c_str());
  std::fflush(stderr);
  state.shownWidth = line.size();
}

}  // namespace

bool ProgressLineWanted() {
  static const bool wanted = platform::IsTerminal(stderr);
  return wanted;
}

void ShowProgress(const std::string& text) { Draw(text, false); }

void ShowProgressNow(const std::string& text) { Draw(text, true); }

void ClearProgress() {
  if (!ProgressLineWanted()) return;
  ProgressState& state = State();
  std::lock_guard<std::mutex> lock(state.mutex);
  ClearLocked(state);
}
