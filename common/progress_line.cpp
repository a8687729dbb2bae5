#include "common/progress_line.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

#include "platform/platform.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// The width of a terminal that does not tell its own.
constexpr std::size_t kUsualColumns = 80;

struct ProgressState {
  std::mutex mutex;
  std::size_t shownWidth = 0;  // 0: no line is shown
  Clock::time_point lastDrawing{};
  bool drawnOnce = false;
};

// What a line may take of the terminal: a line that fills its width wraps (or leaves the cursor
// on the next line), and the next drawing would start a new line instead of redrawing this one.
std::size_t LineRoom() {
  std::size_t columns = platform::TerminalColumns(stderr);
  return (columns != 0 ? columns : kUsualColumns) - 1;
}

ProgressState& State() {
  static ProgressState state;
  return state;
}

// Blanks the shown line; the caller holds the mutex.
void ClearLocked(ProgressState& state) {
  if (state.shownWidth == 0) return;
  std::size_t blanks = std::min(state.shownWidth, LineRoom());
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(blanks), "");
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
  // Cut to the room, between characters.
  std::size_t room = LineRoom();
  if (line.size() > room) {
    std::size_t cut = room;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line.resize(cut);
  }
  // Blanks cover what is left of a longer line before.
  std::size_t width = line.size();
  std::size_t covered = std::min(state.shownWidth, room);
  if (width < covered) line.append(covered - width, ' ');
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
