// The parts of platform.h that every system shares.
#include "platform/platform.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

std::function<void(unsigned)>& PauseHandler() {
  static std::function<void(unsigned)> handler;
  return handler;
}

}  // namespace

void Pause(unsigned milliseconds) {
  if (PauseHandler()) {
    PauseHandler()(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void SetPauseHandler(std::function<void(unsigned)> handler) { PauseHandler() = std::move(handler); }

}  // namespace platform
