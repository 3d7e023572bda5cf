// How the window's own widgets read to screen readers: the names of the tabs
// as page tabs of a page tab list (with the action that shows their tab), a
// picker's choice as a label. The notebook's hidden tab bar is left out, so
// that every tab is listed once.
#pragma once

namespace veltara::shell {

// Installs the accessibility factory once; call before the window is built.
void install_accessibility();

}  // namespace veltara::shell
