/*
 * Builds a main-style argv whose pointers point into owned copies of the argument texts.
 */
#include "platform/command_line.h"

namespace platform {

Utf8Arguments::Utf8Arguments(int argc, char** argv) : texts_(ArgumentTexts(argc, argv)) {
  // The pointers stay valid because texts_ is filled once and never resized afterwards.
  for (std::string& text : texts_) pointers_.push_back(text.data());
  pointers_.push_back(nullptr);
}

}  // namespace platform
