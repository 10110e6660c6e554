#pragma once

// The application's look: one style sheet and one font for every window, message boxes
// included. It changes the look only.
class Skin {
  public:
    // Sets the font, which the window's controls take as they are made.
    Skin();
    // Applies the style sheet before the window's controls are made: each is then styled once,
    // when it is first shown. Applied after them, it would send every control a change of style
    // and style again those the toolkit had already styled while laying them out.
    void applySheet();
};
