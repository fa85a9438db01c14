// Answers the program's message boxes in a test, on both platforms: the stand-in hands each
// box to a handler; on Windows a timer finds the open box and presses its OK button.
#pragma once

#include <functional>
#include <string>

// From now on every message box is answered with OK; before that, while() runs as the box
// stands open (it may pump messages or change state), and seen() gets the box's text.
void answerMessageBoxes(std::function<void(const std::string& text)> seen,
                        std::function<void()> whileOpen = nullptr);
void stopAnsweringMessageBoxes();
