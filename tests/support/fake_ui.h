// The user interface of the seam as a recorder, for the host tests and the Windows tests:
// every call lands in a trace, messages are kept, the file dialogs answer from a script.
#pragma once

#include <functional>
#include <vector>

#include "system/services.h"

namespace fl::test {

class FakeUserInterface : public UserInterface {
 public:
  void ShowMessage(TextView text, MessageIcon icon) override {
    messages.push_back(Message{Text(text), icon});
    trace.push_back(u"message " + Text(text));
  }
  // Answers from answers, front first; then default_answer.
  bool Ask(TextView text, Question kind) override {
    questions.push_back(Asked{Text(text), kind});
    if (answers.empty()) return default_answer;
    const bool yes = answers.front();
    answers.erase(answers.begin());
    return yes;
  }
  // Answers from three_way, front first; then Cancel, the default button.
  Answer AskYesNoCancel(TextView text) override {
    three_way_questions.push_back(Text(text));
    if (three_way.empty()) return Answer::Cancel;
    const Answer a = three_way.front();
    three_way.erase(three_way.begin());
    return a;
  }
  bool SaveFileDialog(const FileDialogRequest& request, Text& path) override {
    dialogs.push_back(request);
    path = save_answer;
    return !save_answer.empty();
  }
  bool OpenFileDialog(const FileDialogRequest& request, Text& path) override {
    dialogs.push_back(request);
    path = open_answer;
    return !open_answer.empty();
  }
  void SetHourglass(bool on) override { trace.push_back(on ? u"hourglass on" : u"hourglass off"); }
  void EnableMainWindow(bool enabled) override {
    trace.push_back(enabled ? u"enable" : u"disable");
  }
  void Repaint() override {
    ++repaints;
    if (on_repaint) on_repaint();
  }
  void ProcessMessages() override { ++processed; }
  void ShowBusy(TextView text) override { trace.push_back(u"busy " + Text(text)); }
  void HideBusy() override { trace.push_back(u"busy hidden"); }
  void ShowHelp() override { trace.push_back(u"help"); }

  // The texts of the messages shown, in order.
  std::vector<Text> MessageTexts() const {
    std::vector<Text> out;
    for (const Message& m : messages)
      out.push_back(m.text);
    return out;
  }

  struct Message {
    Text text;
    MessageIcon icon;
  };
  std::vector<Message> messages;
  struct Asked {
    Text text;
    Question kind;
  };
  std::vector<Asked> questions;
  std::vector<bool> answers;
  std::vector<Text> three_way_questions;
  std::vector<Answer> three_way;
  // The user who confirms what the program asks; tests of the questions set answers.
  bool default_answer = true;
  std::vector<Text> trace;
  int repaints = 0, processed = 0;
  std::function<void()> on_repaint;
  Text save_answer, open_answer;  // empty = cancelled
  std::vector<FileDialogRequest> dialogs;
};

}  // namespace fl::test
