#!/usr/bin/python3
"""Prints, as one JSON object, what a screen reader finds in one application's
window over the accessibility bus: every showing item a user can operate,
with its role, name, states and actions.

usage: accessibilitywalk.py APPLICATION-NAME
"""
import json
import sys

import pyatspi

# Roles a user operates (presses, toggles, types into, picks).
INTERACTIVE = {
    "push button", "toggle button", "check box", "radio button", "switch",
    "text", "password text", "entry", "combo box", "list item", "link",
    "menu item", "check menu item", "radio menu item", "slider",
    "spin button",
}
# Texts a screen reader reads out, and the screens (a Qt Quick page is a
# "page tab" named by its title).
READABLE = {"label", "static", "heading", "page tab"}


def states(node):
    return sorted(pyatspi.stateToString(s) for s in node.getState().getStates())


def actions(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return []
    return [action.getName(i) for i in range(action.nActions)]


def group_name(node):
    """The name of the group an item sits in, read as the focus enters it."""
    try:
        parent = node.parent
        return (parent.name or "") if parent is not None else ""
    except Exception:
        return ""


def walk(node, out, depth=0):
    if node is None or depth > 64:
        return
    try:
        role = node.getRoleName()
        state = states(node)
    except Exception:  # an item that went away while we read it
        return
    if "showing" in state:
        if role in INTERACTIVE:
            out["interactive"].append({
                "role": role,
                "name": node.name or "",
                "description": node.description or "",
                "group": group_name(node),
                "states": state,
                "actions": actions(node),
            })
        elif role in READABLE or role in ("dialog", "alert"):
            out["texts"].append({"role": role, "name": node.name or ""})
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), out, depth + 1)


def main():
    wanted = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    out = {"found": False, "interactive": [], "texts": []}
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == wanted:
            out["found"] = True
            walk(app, out)
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
