// The platform-free half of the dialog driver: the queues of steps and answers and the
// records of what was shown. Each platform's half calls in here from its dialog hooks.
#include "tests/support/dialog_driver.h"

#include <deque>

#include "tests/support/dialog_driver_platform.h"

namespace dialogdriver {

namespace {

struct State {
  std::deque<Step> steps;
  int leftOpen = 0;
  std::vector<Box> boxes;
  std::deque<int> answers;
  std::function<int(const Box&)> boxHandler;
  std::deque<std::string> fileChoices;
  std::vector<std::string> startedFrom;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

Step act(std::function<void(HWND dialog)> action) {
  return [action](HWND dialog) {
    action(dialog);
    return true;
  };
}

void play(std::vector<Step> steps) {
  for (Step& step : steps) state().steps.push_back(std::move(step));
  platform::startDriving();
}

void stop() {
  platform::stopDriving();
  state() = State();
}

int leftOpen() { return state().leftOpen; }
size_t stepsLeft() { return state().steps.size(); }

std::vector<Box>& boxes() { return state().boxes; }

void setBoxHandler(std::function<int(const Box&)> handler) {
  state().boxHandler = std::move(handler);
  platform::startDriving();
}

void answerBoxes(std::vector<int> answers) {
  for (int answer : answers) state().answers.push_back(answer);
  platform::startDriving();
}

void answerOpenFiles(std::vector<std::string> choices) {
  for (std::string& choice : choices) state().fileChoices.push_back(std::move(choice));
  platform::startDriving();
}

std::vector<std::string>& startedFrom() { return state().startedFrom; }

namespace platform {

void dialogIdle(HWND dialog) {
  State& s = state();
  if (s.steps.empty()) {
    ++s.leftOpen;
    cancelDialog(dialog);
    return;
  }
  // Taken off the queue before it runs: a step that opens a nested dialog returns only
  // after the steps that drive that dialog have run.
  Step step = std::move(s.steps.front());
  s.steps.pop_front();
  if (!step(dialog)) s.steps.push_front(std::move(step));
}

int boxShown(const Box& box) {
  State& s = state();
  s.boxes.push_back(box);
  if (s.boxHandler) return s.boxHandler(box);
  if (!s.answers.empty()) {
    int answer = s.answers.front();
    s.answers.pop_front();
    return answer;
  }
  return box.buttons == MB_YESNO ? IDNO : IDOK;
}

bool openFileShown(const std::string& initialFile, std::string* chosen) {
  State& s = state();
  s.startedFrom.push_back(initialFile);
  if (s.fileChoices.empty()) return false;
  *chosen = s.fileChoices.front();
  s.fileChoices.pop_front();
  // A folder is browsed to, then the dialog cancelled.
  return !chosen->empty() && chosen->back() != '\\' && chosen->back() != '/';
}

bool driving() {
  State& s = state();
  return !s.steps.empty() || s.boxHandler || !s.answers.empty() || !s.fileChoices.empty();
}

}  // namespace platform

}  // namespace dialogdriver
