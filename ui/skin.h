#pragma once

// The application's look: one style sheet and one font for every window, message boxes
// included. It changes the look only.
class Skin {
  public:
    // Sets the font, which the window's controls take as they are made.
    Skin();
    // Applies the style sheet once the window's controls exist: styled in one pass then, they
    // cost less than when each is matched against the sheet as it is made.
    void applySheet();
};
