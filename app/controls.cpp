#include "app/controls.h"

#include <algorithm>

namespace fl {

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void Control::SetCaption(TextView caption) {
  if (caption_ == caption) return;
  caption_ = Text(caption);
  Changed();
}

void TCheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed();
  if (OnClick) OnClick();
}

void TCheckListBox::SetItems(std::vector<Text> items) {
  items_ = std::move(items);
  checked_.assign(items_.size(), false);
  Changed();
}

void TCheckListBox::SetItemChecked(size_t index, bool checked) {
  if (checked_.at(index) == checked) return;
  checked_[index] = checked;
  Changed();
}

void TEdit::SetText(TextView text) {
  if (text_ == text) return;
  text_ = Text(text);
  Changed();
  if (OnChange) OnChange();
}

void TComboBox::SetItems(std::vector<Text> items) {
  items_ = std::move(items);
  item_index_ = items_.empty() ? -1 : std::min<int>(item_index_, int(items_.size()) - 1);
  Changed();
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= int(items_.size())) index = -1;
  if (item_index_ == index) return;
  item_index_ = index;
  Changed();
}

void TProgressBar::SetPosition(int position) {
  position = std::clamp(position, 0, max_);
  if (position_ == position) return;
  position_ = position;
  Changed();
}

void TProgressBar::SetMax(int max) {
  if (max_ == max) return;
  max_ = max;
  if (position_ > max_) position_ = max_;
  Changed();
}

}  // namespace fl
