"""Reads the running window through AT-SPI and checks its layout on the
screen it runs on: the status line is at most 48 pixels high while nothing
runs; every tool tab, chosen by its name, shows from its top (also after the
tab before it was scrolled down) with its final button whole in view, and no
push button, radio button, check box or entry is cut by the view; with
--all-names, all sixteen tab names are in view at once.

Usage: check_layout.py APPLICATION_NAME [--all-names]
Exit status 0 when every check holds, 1 otherwise.
"""
import sys
import time

import pyatspi

from check_tab_names import children, find_app

CONTROLS = {"push button", "radio button", "check box", "text"}
IDLE_STATUS_HEIGHT = 48
ABOUT = "О ПРОГРАММЕ"


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def descendants(node):
    """The shown descendants, depth first."""
    for c in children(node):
        if showing(c):
            yield c
            yield from descendants(c)


def box(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return (e.x, e.y, e.x + e.width, e.y + e.height)


def contains(outer, inner):
    return outer[0] <= inner[0] and outer[1] <= inner[1] and inner[2] <= outer[2] and inner[3] <= outer[3]


def intersects(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def intersection(a, b):
    return (max(a[0], b[0]), max(a[1], b[1]), min(a[2], b[2]), min(a[3], b[3]))


def text(b):
    return f"{b[0]},{b[1]} {b[2] - b[0]}x{b[3] - b[1]}"


def first(nodes, what):
    for n in nodes:
        return n
    raise LookupError(f"no {what}")


class Window:
    """The parts of the window the checks look at, found from the tab names."""

    def __init__(self, app):
        self.frame = first((n for n in children(app) if n.getRoleName() == "frame"), "main window")
        self.names = first((n for n in descendants(self.frame) if n.getRoleName() == "page tab list"), "tab names")
        self.tabs = [n for n in children(self.names) if n.getRoleName() == "page tab"]
        board = self.names.parent
        self.view = board.parent.parent  # the viewport of the window's scrollable area
        area = self.view.parent
        self.scroll_bar = first((n for c in children(area) if c != self.view for n in [c, *descendants(c)]
                                 if n.getRoleName() == "scroll bar"), "scroll bar of the window")
        self.notebook = first((n for n in descendants(board) if n.getRoleName() == "layered pane"), "notebook")

    def page(self):
        return first((c for c in children(self.notebook) if showing(c)), "page on show")


def wait_for(condition, timeout=3.0):
    end = time.time() + timeout
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def choose(window, tab):
    tab.queryAction().doAction(0)
    wait_for(lambda: tab.getState().contains(pyatspi.STATE_SELECTED))
    time.sleep(0.3)  # the page lays itself out


def check_tab(window, name, failures):
    page = window.page()
    value = window.scroll_bar.queryValue()
    if value.currentValue != value.minimumValue:
        failures.append(f"{name}: opens scrolled to {value.currentValue}, not at its top")
    steps_area = children(page)[0]
    # The view of the steps, beside the scroll bars of the area.
    steps_view = first((c for c in children(steps_area) if showing(c)
                        and not any(n.getRoleName() == "scroll bar" for n in descendants(c))), "view of the steps")
    content = children(steps_view)[0]
    if box(content)[1] != box(steps_view)[1]:
        failures.append(f"{name}: its steps do not show from their top")
    view = box(window.view)
    steps = intersection(view, box(steps_view))
    pushes = [n for n in descendants(page) if n.getRoleName() == "push button"]
    if not pushes:
        failures.append(f"{name}: no push button")
        return
    final = pushes[-1]
    if not contains(view, box(final)) or not contains(box(window.frame), box(final)):
        failures.append(f"{name}: final button {final.name!r} at {text(box(final))} not whole in view {text(view)}")
    # The steps are seen through their view, the rest of the page (the final
    # button's row) through the window's. The parts are told apart by their
    # place under the page: the objects pyatspi hands out for one control
    # differ from call to call.
    parts = [(steps, steps_area)] + [(view, c) for c in children(page)[1:] if showing(c)]
    for where, part in parts:
        for node in [part, *descendants(part)]:
            if node.getRoleName() not in CONTROLS:
                continue
            b = box(node)
            if intersects(where, b) and not contains(where, b):
                failures.append(f"{name}: {node.getRoleName()} {node.name!r} at {text(b)} cut by the view {text(where)}")


def scroll_down(window):
    value = window.scroll_bar.queryValue()
    if value.maximumValue > value.minimumValue:
        value.currentValue = value.maximumValue
        time.sleep(0.2)
        return True
    return False


def main():
    app = find_app(sys.argv[1])
    if app is None:
        print("the application did not appear on the accessibility bus")
        return 1
    failures = []
    window = Window(app)
    screen = box(window.frame)
    status = first((n for n in descendants(window.frame) if n.name == "Ход обработки"), "status line")
    height = box(status)[3] - box(status)[1]
    if height > IDLE_STATUS_HEIGHT:
        failures.append(f"the idle status line is {height} pixels high")
    if len(window.tabs) != 16:
        failures.append(f"{len(window.tabs)} tab names, not 16")
    if "--all-names" in sys.argv:
        for tab in window.tabs:
            if not contains(box(window.view), box(tab)):
                failures.append(f"tab name {tab.name!r} at {text(box(tab))} out of view")
    scrolled = 0
    for tab in window.tabs:
        if tab.name == ABOUT:
            continue
        # The tab before is left scrolled down where it can be.
        if not tab.getState().contains(pyatspi.STATE_SELECTED):
            scrolled += scroll_down(window)
            choose(window, tab)
        # The page settles its layout in queued steps after it is shown: on
        # a busy machine that can take longer than the pause above, so a
        # fault counts only once it has lasted for a few seconds.
        found = []
        for _ in range(12):
            found = []
            check_tab(window, " ".join(tab.name.split()), found)
            if not found:
                break
            time.sleep(0.25)
        failures.extend(found)
    for f in failures:
        print("FAIL:", f)
    print(f"window {text(screen)}, status line {height} px, {len(window.tabs)} tab names, "
          f"{scrolled} tabs left scrolled down")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
