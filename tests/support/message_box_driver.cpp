// Message boxes answered with OK, through the dialog driver's one mechanism for boxes.
#include "tests/support/message_box_driver.h"

#include "tests/support/dialog_driver.h"

void answerMessageBoxes(std::function<void(const std::string& text)> seen,
                        std::function<void()> whileOpen) {
  dialogdriver::setBoxHandler([seen, whileOpen](const dialogdriver::Box& box) {
    if (seen) seen(box.text);
    if (whileOpen) whileOpen();
    return IDOK;
  });
}

void stopAnsweringMessageBoxes() { dialogdriver::stop(); }
