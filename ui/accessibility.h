#pragma once

// Gives the window's own kinds of control what a screen reader needs: the window is a frame named
// by its caption, a label that opens a page is a link that can be pressed, and the grid shows only
// its visible columns. Installed once per process, before any of them is first asked for.
void installAccessibleInterfaces();
