// Answers the program's message boxes in a test, on both platforms, through the dialog
// driver's one mechanism for message boxes.
#pragma once

#include <functional>
#include <string>

// From now on every message box is answered with OK; before that, while() runs as the box
// stands open (it may pump messages or change state), and seen() gets the box's text.
void answerMessageBoxes(std::function<void(const std::string& text)> seen,
                        std::function<void()> whileOpen = nullptr);
void stopAnsweringMessageBoxes();
