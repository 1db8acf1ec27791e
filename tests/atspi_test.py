# SPDX-License-Identifier: MIT
"""The Qt window as a screen reader meets it, through AT-SPI (pyatspi): the
window's role and name, the buttons' descriptions once a file is chosen,
the status event at the end of a run, the summary's text interface and its
keyboard menu, and, at twice the text size, the window inside the screen.

Run by atspi_test.sh on an X display of its own (Xvfb, openbox) with a
private D-Bus session. Usage: atspi_test.py QUENTRA NOTES SUMMARY WORKDIR,
NOTES being summary.not and SUMMARY its summary as written by hand."""

import os
import shutil
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

quentra, notes_fixture, summary_fixture, work = sys.argv[1:5]
WAIT = float(os.environ.get("QUENTRA_DISPLAY_WAIT", "20"))
failures = []
events = []  # (type, role, name, detail1) in the order they came
sources = []  # the objects the events came from, in the same order


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)
    return condition


def pump(condition, timeout=WAIT):
    """Lets AT-SPI's events in until `condition` holds, or the time is up."""
    context = GLib.MainContext.default()
    end = time.monotonic() + timeout
    while True:
        while context.iteration(False):
            pass
        try:
            result = condition()
        except Exception:  # an object gone while asked
            result = None
        if result or time.monotonic() > end:
            return result
        time.sleep(0.05)


def on_event(event):
    try:
        role, name = event.source.getRole(), event.source.name
    except Exception:
        role, name = None, None
    events.append((event.type, role, name, event.detail1))
    sources.append(event.source)


def key(*keys):
    subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=False)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Quentra":
            return app
    return None


def main_window():
    app = application()
    if app is None:
        return None
    for window in app:
        if window is not None and window.name == "Quentra 1.0":
            return window
    return None


def find(root, role, name):
    return pyatspi.findDescendant(root, lambda o: o.getRole() == role and o.name == name)


def focused(obj):
    return obj.getState().contains(pyatspi.STATE_FOCUSED)


def start(notes, environment):
    env = dict(os.environ, QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
               QT_QPA_PLATFORM="xcb", **environment)
    log = open(os.path.join(work, "quentra.log"), "ab")
    program = subprocess.Popen([quentra, notes], env=env, stdout=log, stderr=log)
    window = pump(main_window)
    if not window:
        program.kill()
        print(open(os.path.join(work, "quentra.log"), errors="replace").read())
        sys.exit("FAIL the window did not reach AT-SPI")
    return program, window


def stop(program):
    program.terminate()
    try:
        program.wait(10)
    except subprocess.TimeoutExpired:
        program.kill()
    pump(lambda: main_window() is None, 5)


def summary_walk():
    notes = os.path.join(work, "study.not")
    shutil.copy(notes_fixture, notes)
    output = notes + ".txt"
    program, window = start(notes, {})

    check(window.getRole() == pyatspi.ROLE_FRAME, "the window is a frame (%s)" % window.getRoleName())
    buttons = {name: find(window, pyatspi.ROLE_PUSH_BUTTON, name)
               for name in ("EpiData notes file", "Output file", "Start conversion", "Exit")}
    if not check(all(buttons.values()), "the four buttons by their names"):
        stop(program)
        return
    notes_told = "Notes file: " + notes
    check(buttons["EpiData notes file"].description == notes_told, "EpiData notes file describes the notes file")
    check(buttons["Start conversion"].description == notes_told, "Start conversion describes the notes file")
    check(buttons["Output file"].description == "", "Output file describes nothing before it is chosen")
    check(pump(lambda: focused(buttons["Output file"])), "the focus on Output file after the file is taken")

    # The save dialog, cancelled: the proposal accepted.
    key("Return")
    def save_dialog():
        for other in application():
            if other is not None and other.name == "output file" and other.getState().contains(pyatspi.STATE_ACTIVE):
                return other
        return None
    check(pump(save_dialog), "the save dialog opened, active")
    time.sleep(0.5)
    key("Escape")
    check(pump(lambda: save_dialog() is None), "the save dialog closed")
    both = notes_told + "; Output file: " + output
    check(pump(lambda: buttons["Start conversion"].description == both),
          "Start conversion describes both files (%r)" % buttons["Start conversion"].description)
    check(buttons["Output file"].description == "Output file: " + output, "Output file describes the output")
    check(pump(lambda: focused(buttons["Start conversion"])), "the focus on Start conversion")

    for kind in ("object:state-changed:showing", "object:state-changed:focused"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    del events[:]
    key("Return")
    said = lambda: [e for e in events if e[0] == "object:state-changed:showing"
                    and e[1] == pyatspi.ROLE_NOTIFICATION and e[3] == 1]
    told = pump(said)
    check(bool(told), "the end of the run shown as a notification")
    if told:
        check(told[0][2] == "4 notes, 3 cases",
              "the notification says the summary's gist (%r)" % told[0][2])
        order = [e for e in events if e[3] == 1 and (e[1] == pyatspi.ROLE_NOTIFICATION or e[2] == "Exit")]
        check([e[1] for e in order][:2] == [pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_NOTIFICATION],
              "the focus on Exit first, then the notification")
    check(os.path.exists(output), "the output was written")

    summary = find(window, pyatspi.ROLE_TEXT, "Summary")
    if check(summary is not None, "the summary is text named Summary"):
        state = summary.getState()
        check(state.contains(pyatspi.STATE_FOCUSABLE), "the summary takes the focus")
        check(state.contains(pyatspi.STATE_READ_ONLY) or not state.contains(pyatspi.STATE_EDITABLE),
              "the summary is read-only")
        check(summary.description == "Ctrl+C copies the whole summary.", "the summary says Ctrl+C copies it")
        text = summary.queryText()
        expected = open(summary_fixture, "rb").read().decode("latin-1").rstrip("\n")
        check(text.getText(0, -1) == expected, "the summary's text is the whole summary")
        # As a screen reader reads it, the caret going down a line at a
        # time: the line at each line's start.
        lines, offset = [], 0
        for line in expected.split("\n"):
            lines.append(text.getTextAtOffset(offset, pyatspi.TEXT_BOUNDARY_LINE_START)[0].rstrip("\n"))
            offset += len(line) + 1
        check(lines == expected.split("\n"), "read line by line: %r" % lines)

        key("Tab")
        check(pump(lambda: focused(summary)), "Tab after Exit reaches the summary")
        # Opened again and again: the same entry each time, and its key.
        for menu_key in ("shift+F10", "Menu", "shift+F10"):
            del events[:]
            del sources[:]
            key(menu_key)
            entry = lambda: [sources[i] for i, e in enumerate(events)
                             if e[0] == "object:state-changed:focused" and e[1] == pyatspi.ROLE_MENU_ITEM and e[3] == 1]
            items = pump(entry, 10)
            menus = [sources[i] for i, e in enumerate(events) if e[1] == pyatspi.ROLE_POPUP_MENU and e[3] == 1]
            names = None
            if menus:
                try:
                    names = [menus[0].getChildAtIndex(i).name for i in range(menus[0].childCount)]
                except Exception as failure:
                    names = str(failure)
            check(names == ["Copy"], "%s opens the menu, its entries read (%r)" % (menu_key, names))
            binding = None
            if items:
                try:
                    binding = (items[0].name, items[0].queryAction().getKeyBinding(0))
                except Exception as failure:
                    binding = str(failure)
            check(binding is not None and binding[0] == "Copy" and "Ctrl+C" in binding[1],
                  "its Copy entry has the focus and tells its key (%r)" % (binding,))
            key("Escape")
            check(pump(lambda: focused(summary)), "the focus back on the summary")
    pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:showing")
    pyatspi.Registry.deregisterEventListener(on_event, "object:state-changed:focused")
    stop(program)


def window_frame_geometry():
    """The main window's frame on the screen, in the screen's pixels."""
    found = subprocess.run(["xdotool", "search", "--name", "^Quentra 1.0$"], capture_output=True, text=True)
    ids = found.stdout.split()
    if not ids:
        return None
    shape = subprocess.run(["xdotool", "getwindowgeometry", "--shell", ids[-1]], capture_output=True, text=True)
    values = dict(line.split("=", 1) for line in shape.stdout.split() if "=" in line)
    extents = subprocess.run(["xprop", "-id", ids[-1], "_NET_FRAME_EXTENTS"], capture_output=True, text=True)
    left = right = top = bottom = 0
    if "=" in extents.stdout:
        left, right, top, bottom = (int(v) for v in extents.stdout.split("=", 1)[1].split(","))
    x, y, w, h = (int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
    return x - left, y - top, w + left + right, h + top + bottom


def twice_the_text():
    notes = os.path.join(work, "study.not")
    program, window = start(notes, {"QT_SCALE_FACTOR": "2"})
    frame = pump(window_frame_geometry)
    screen = subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True, text=True).stdout.split()
    if check(frame is not None and len(screen) == 2, "the window's frame and the screen measured"):
        x, y, w, h = frame
        width, height = int(screen[0]), int(screen[1])
        check(x >= 0 and y >= 0 and x + w <= width and y + h <= height,
              "at QT_SCALE_FACTOR=2 the frame %dx%d at (%d,%d) lies inside the %dx%d screen"
              % (w, h, x, y, width, height))
    outer = window.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    for role, name in ((pyatspi.ROLE_PUSH_BUTTON, "EpiData notes file"), (pyatspi.ROLE_PUSH_BUTTON, "Output file"),
                       (pyatspi.ROLE_PUSH_BUTTON, "Start conversion"), (pyatspi.ROLE_PUSH_BUTTON, "Exit"),
                       (pyatspi.ROLE_TEXT, "Summary")):
        control = find(window, role, name)
        if not check(control is not None, "%s found at twice the text" % name):
            continue
        box = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(control.getState().contains(pyatspi.STATE_SHOWING) and box.width > 0 and box.height > 0
              and box.x >= outer.x and box.y >= outer.y
              and box.x + box.width <= outer.x + outer.width and box.y + box.height <= outer.y + outer.height,
              "%s whole inside the window (%d,%d %dx%d in %d,%d %dx%d)"
              % (name, box.x, box.y, box.width, box.height, outer.x, outer.y, outer.width, outer.height))
    stop(program)


summary_walk()
twice_the_text()
if failures:
    print("%d failed" % len(failures))
    sys.exit(1)
print("all passed")
