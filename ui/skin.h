#pragma once

// The application's look: one style sheet and one font for every window, message boxes
// included. It changes the look only.
class Skin {
  public:
    Skin();
};
