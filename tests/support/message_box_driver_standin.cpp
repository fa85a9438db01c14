// Message boxes on the stand-in: answered by the recorder's handler.
#include "standin/recorder.h"
#include "tests/support/message_box_driver.h"

void answerMessageBoxes(std::function<void(const std::string& text)> seen,
                        std::function<void()> whileOpen) {
  standin::setMessageBoxHandler([seen, whileOpen](const standin::MessageBoxRecord& box) {
    if (seen) seen(box.text);
    if (whileOpen) whileOpen();
    return IDOK;
  });
}

void stopAnsweringMessageBoxes() { standin::setMessageBoxHandler(nullptr); }
