// The main window's controls as plain objects. Headless they are the whole truth; in the
// program app/win32 mirrors them onto real windows. Setting a check box's state from code
// runs its click handler when the state really changes, as the window toolkit the program
// was designed against does; setting a check-list item from code runs nothing.
#pragma once

#include <functional>
#include <vector>

#include "system/text.h"

namespace fl {

enum class ControlKind {
  Button,
  CheckBox,
  CheckList,
  Edit,
  ComboBox,
  Label,
  GroupBox,
  ProgressBar,
};

class Control {
 public:
  Control(int id, ControlKind kind) : id_(id), kind_(kind) {}
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;
  virtual ~Control() = default;

  int Id() const { return id_; }
  ControlKind Kind() const { return kind_; }

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  bool Visible() const { return visible_; }
  void SetVisible(bool visible);
  const Text& Caption() const { return caption_; }
  void SetCaption(TextView caption);

  // Called after every state change made through the model; the window binding listens.
  std::function<void(Control&)> OnStateChanged;

 protected:
  void Changed() {
    if (OnStateChanged) OnStateChanged(*this);
  }
  // Gives the field the value and tells the binding, when they differ; true then.
  template <typename T, typename V>
  bool Update(T& field, const V& value) {
    if (field == value) return false;
    field = T(value);
    Changed();
    return true;
  }

 private:
  int id_;
  ControlKind kind_;
  bool enabled_ = true;
  bool visible_ = true;
  Text caption_;
};

class TButton : public Control {
 public:
  explicit TButton(int id) : Control(id, ControlKind::Button) {}
  void Click() {
    if (OnClick) OnClick();
  }
  std::function<void()> OnClick;
};

class TCheckBox : public Control {
 public:
  explicit TCheckBox(int id) : Control(id, ControlKind::CheckBox) {}
  bool Checked() const { return checked_; }
  // Runs OnClick when the state changes.
  void SetChecked(bool checked);
  // A user's click: toggles the state.
  void Click() { SetChecked(!checked_); }
  std::function<void()> OnClick;

 private:
  bool checked_ = false;
};

// A control showing a list of texts.
class ListControl : public Control {
 public:
  size_t Count() const { return items_.size(); }
  const Text& Item(size_t index) const { return items_.at(index); }

 protected:
  using Control::Control;
  std::vector<Text> items_;
};

class TCheckListBox : public ListControl {
 public:
  explicit TCheckListBox(int id) : ListControl(id, ControlKind::CheckList) {}
  void SetItems(std::vector<Text> items);
  bool ItemChecked(size_t index) const { return checked_.at(index); }
  // Runs no handler.
  void SetItemChecked(size_t index, bool checked);

 private:
  std::vector<bool> checked_;
};

class TEdit : public Control {
 public:
  explicit TEdit(int id) : Control(id, ControlKind::Edit) {}
  const Text& GetText() const { return text_; }
  // Runs OnChange when the text changes.
  void SetText(TextView text);
  std::function<void()> OnChange;

 private:
  Text text_;
};

class TComboBox : public ListControl {
 public:
  explicit TComboBox(int id) : ListControl(id, ControlKind::ComboBox) {}
  void SetItems(std::vector<Text> items);
  int ItemIndex() const { return item_index_; }
  void SetItemIndex(int index);

 private:
  int item_index_ = -1;
};

class TLabel : public Control {
 public:
  explicit TLabel(int id) : Control(id, ControlKind::Label) {}
};

class TGroupBox : public Control {
 public:
  explicit TGroupBox(int id) : Control(id, ControlKind::GroupBox) {}
};

class TProgressBar : public Control {
 public:
  explicit TProgressBar(int id) : Control(id, ControlKind::ProgressBar) {}
  int Position() const { return position_; }
  int Max() const { return max_; }
  void SetPosition(int position);
  void SetMax(int max);

 private:
  int position_ = 0;
  int max_ = 100;
};

}  // namespace fl
