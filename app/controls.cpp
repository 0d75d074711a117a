#include "app/controls.h"

#include <algorithm>

namespace fl {

void Control::SetEnabled(bool enabled) { Update(enabled_, enabled); }

void Control::SetVisible(bool visible) { Update(visible_, visible); }

void Control::SetCaption(TextView caption) { Update(caption_, caption); }

void TCheckBox::SetChecked(bool checked) {
  if (Update(checked_, checked) && OnClick) OnClick();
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
  if (Update(text_, text) && OnChange) OnChange();
}

void TComboBox::SetItems(std::vector<Text> items) {
  items_ = std::move(items);
  item_index_ = items_.empty() ? -1 : std::min<int>(item_index_, int(items_.size()) - 1);
  Changed();
}

void TComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= int(items_.size())) index = -1;
  Update(item_index_, index);
}

void TProgressBar::SetPosition(int position) { Update(position_, std::clamp(position, 0, max_)); }

void TProgressBar::SetMax(int max) {
  if (max_ == max) return;
  max_ = max;
  if (position_ > max_) position_ = max_;
  Changed();
}

}  // namespace fl
