#pragma once
// The standard controls a form is designed with. Each control is a member of
// its form; its parent is the form or a group box on it.
#include <functional>
#include <string>

#include "platform/geometry.h"
#include "platform/widget.h"

namespace ostrel::platform {

class GroupBox : public Widget {
 public:
  GroupBox(Widget& parent, Bounds bounds, const std::string& caption);
};

class Label : public Widget {
 public:
  Label(Widget& parent, Bounds bounds, const std::string& text, Colour text_colour = {});
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  Colour TextColour() const;
};

class HorizontalSlider : public Widget {
 public:
  HorizontalSlider(Widget& parent, Bounds bounds, int minimum, int maximum, int position);
  int Position() const;
  void SetPosition(int position);  // clamped to the range
  int Minimum() const;
  int Maximum() const;
  // Runs whenever the position changes, by the user or by SetPosition.
  std::function<void()> OnPositionChanged;
};

class CheckBox : public Widget {
 public:
  CheckBox(Widget& parent, Bounds bounds, const std::string& caption, bool ticked);
  bool IsTicked() const;
  void SetTicked(bool ticked);  // does not run OnClicked
  // Runs after a click by the user has toggled the box.
  std::function<void()> OnClicked;
};

// Radio buttons with the same parent form one group: exactly one is selected.
class RadioButton : public Widget {
 public:
  RadioButton(Widget& parent, Bounds bounds, const std::string& caption, bool selected);
  bool IsSelected() const;
  void Select();
};

// A caption's '&' marks the keyboard mnemonic of the letter after it.
class PushButton : public Widget {
 public:
  PushButton(Widget& parent, Bounds bounds, const std::string& caption);
  std::function<void()> OnClicked;
};

}  // namespace ostrel::platform
