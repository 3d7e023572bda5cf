"""Reads the running window through AT-SPI and checks that every tool tab's
frames, entries, radio buttons and buttons carry their own captions.

Usage: check_tab_names.py APPLICATION_NAME
Exit status 0 when every check holds, 1 otherwise.
"""
import sys
import time

import pyatspi

PREPARATION = "Подготовка"
# Radio frames that read with the enclosing frame's name when not named themselves.
EXPECTED_FRAMES = ["4) Выберите вариант подсчета", "1) Выберите вариант разделения"]
NAMED_ROLES = {"push button", "radio button", "check box", "text", "panel"}


def find_app(name, timeout=30.0):
    end = time.time() + timeout
    while time.time() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == name:
                return app
        time.sleep(0.2)
    return None


def children(node):
    return [c for c in (node.getChildAtIndex(i) for i in range(node.childCount)) if c is not None]


def descendants(node):
    for c in children(node):
        yield c
        yield from descendants(c)


def flat(text):
    return " ".join(text.split())


def check_preparation(frame, failures):
    """The checks inside one frame "Подготовка"."""
    kids = children(frame)
    for i, node in enumerate(kids):
        role = node.getRoleName()
        if role == "text":
            before = kids[i - 1] if i > 0 else None
            if before is None or before.getRoleName() != "label":
                failures.append(f"entry {node.name!r} has no label before it")
            elif flat(node.name) != flat(before.name):
                failures.append(f"entry reads {node.name!r}, its label {before.name!r}")
        if role == "panel":
            radios = [c for c in children(node) if c.getRoleName() == "radio button"]
            if not radios:
                failures.append(f"frame {node.name!r} holds no radio buttons")
            for r in radios:
                if not r.name or r.name == node.name:
                    failures.append(f"radio button {r.name!r} in {node.name!r} lacks its own caption")
    for node in descendants(frame):
        if node.name == PREPARATION:
            failures.append(f"a {node.getRoleName()} inside the frame reads {PREPARATION!r}")


def main():
    app = find_app(sys.argv[1])
    if app is None:
        print("the application did not appear on the accessibility bus")
        return 1
    failures = []
    frames = [n for n in descendants(app) if n.getRoleName() == "panel" and n.name == PREPARATION]
    tabs = [n for n in descendants(app) if n.getRoleName() == "page tab"]
    if len(frames) != len(tabs) - 1:  # every tab but the About tab
        failures.append(f"{len(frames)} frames {PREPARATION!r} for {len(tabs)} tabs")
    for frame in frames:
        page = frame.parent
        for node in descendants(page):
            if node.getRoleName() in NAMED_ROLES and not node.name.strip():
                failures.append(f"a {node.getRoleName()} without a name on the tab of {frame.parent.name!r}")
        check_preparation(frame, failures)
    names = {n.name for n in descendants(app) if n.getRoleName() == "panel"}
    for expected in EXPECTED_FRAMES:
        if expected not in names:
            failures.append(f"no frame reads {expected!r}")
    checked = sum(1 for f in frames for _ in descendants(f))
    for f in failures:
        print("FAIL:", f)
    print(f"{len(tabs)} tabs, {len(frames)} frames {PREPARATION!r}, {checked} elements read")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
