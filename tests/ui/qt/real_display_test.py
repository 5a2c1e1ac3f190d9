#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The real xordecode window on an X server with a window manager, driven only
by X input events, as a person uses it.

Popups, window placement, double-clicks, focus and the window manager's close
box do not exist on Qt's offscreen platform, so this runs on Xvfb + openbox
with xdotool. Every scenario starts a fresh program in a fresh folder; a
failing step saves a screenshot of the whole screen into the output folder.

usage: real_display_test.py XORDECODE OUTPUT_DIR [SCENARIO...]
"""

import ctypes
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

TITLE = "Дюнорет v2.0"
APP_TITLE = "Xordecode"  # the error display's caption: the executable's name
ERROR_TITLE = "Ошибка"
DIALOG_TITLE = "Open"
SAVE_TITLE = "Decode to"
QUESTION = "Save the decoded file somewhere else?"
SCREEN = (1024, 768)
KEY = 0x5A  # the default key text


def read_layout(path):
    """The client size and each control's centre from the layout header that
    ui/resources/form_layout.py generates from the form, as for the Win32 window."""
    with open(path, encoding="ascii") as f:
        text = f.read()
    size = re.search(r"kClientWidth = (\d+), kClientHeight = (\d+);", text)
    literal = r'L"(?:[^"\\]|\\.)*"'
    centres = {}
    for m in re.finditer(r'\{\d+, L"(\w+)", %s, %s, (\d+), (\d+), (\d+), (\d+),' % (literal, literal), text):
        left, top, width, height = (int(v) for v in m.group(2, 3, 4, 5))
        centres[m[1]] = (left + width // 2, top + height // 2)
    if not size or not centres:
        sys.exit(f"no layout in {path}")
    return (int(size[1]), int(size[2])), centres


# Client coordinates of the controls, from the form.
CLIENT_SIZE, _CENTRES = read_layout(os.environ["XORDECODE_FORM1_LAYOUT"])
CREATE_FILE = _CENTRES["Button1"]
# Inside the note's padding, right of "Create File" (75 wide at 8, 56; the
# note starts 6 beyond it): its background, not its text.
NOTE_PADDING = (8 + 75 + 6 + 2, CREATE_FILE[1])
CHOOSE = _CENTRES["Button2"]
KEY_BOX = _CENTRES["Edit1"]

WAIT = 10.0  # bound for anything that should happen at once


class Failure(Exception):
    pass


def run(*args, check=True):
    result = subprocess.run(args, capture_output=True, text=True, env=ENV)
    if check and result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def poll(what, condition, timeout=WAIT):
    """Waits for condition() to return something true; fails after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(0.05)


def windows(title, pid=None):
    """Visible windows whose whole name is title."""
    args = ["xdotool", "search", "--all", "--onlyvisible"]
    if pid is not None:
        args += ["--pid", str(pid)]
    out = run(*args, "--name", f"^{title}$", check=False)
    return [int(w) for w in out.split()]


def process_windows(pid):
    out = run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False)
    return [int(w) for w in out.split()]


def geometry(win):
    """Screen origin and size of a client window (not counting the frame)."""
    info = {}
    for line in run("xwininfo", "-id", str(win)).splitlines():
        key, _, value = line.strip().partition(":")
        info[key] = value.strip()
    return (int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"]),
            int(info["Width"]), int(info["Height"]))


def overlap(a, b, margin=0):
    """Whether two client rectangles (x, y, w, h), each grown by margin for
    its frame, overlap."""
    return (a[0] - margin < b[0] + b[2] + margin and b[0] - margin < a[0] + a[2] + margin and
            a[1] - margin < b[1] + b[3] + margin and b[1] - margin < a[1] + a[3] + margin)


def pointer_clicks(x, y, times):
    """Moves the pointer and clicks as a person does: with times > 1 a fast
    multi-click. One xdotool process, so that a busy machine cannot stretch
    a double-click into two single clicks."""
    args = ["xdotool", "mousemove", str(x), str(y), "sleep", "0.1"]
    for i in range(times):
        if i:
            args += ["sleep", "0.06"]
        args += ["mousedown", "1", "sleep", "0.05" if times > 1 else "0.15", "mouseup", "1"]
    run(*args)


class MapWatch:
    """Every window mapped on the screen from its start on, as xev on the
    root window reports it: tells whether a window appeared, however briefly."""

    def __init__(self):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen(["stdbuf", "-oL", "xev", "-root", "-event", "substructure", "-event", "property"],
                                     env=ENV, stdout=self.log, stderr=subprocess.DEVNULL)
        marks = iter(range(1, 1 << 30))

        def sees_a_mark():  # a root property set after xev listens is reported
            run("xprop", "-root", "-f", "XORDECODE_TEST_MARK", "8s", "-set", "XORDECODE_TEST_MARK", str(next(marks)))
            return b"PropertyNotify" in self._text()
        try:
            poll("xev to watch the screen", sees_a_mark)
        except Failure:
            self.stop()
            raise

    def _text(self):
        self.log.seek(0)
        return self.log.read()

    def maps(self):
        """How many windows were mapped so far."""
        return self._text().count(b"MapNotify event")

    def first_map_after(self, mark):
        """Whether the first window mapped came after the root property mark
        was set (QuickClick.click sets one)."""
        text = self._text()
        marked, mapped = text.find(b"(" + mark.encode() + b")"), text.find(b"MapNotify event")
        return marked >= 0 and mapped > marked

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait()


class OpenWatch:
    """Tells when a file is opened (inotify), as the decode opens its source."""

    IN_OPEN, IN_NONBLOCK, IN_CLOEXEC = 0x20, 0o4000, 0o2000000

    def __init__(self, path):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.fd = self.libc.inotify_init1(self.IN_NONBLOCK | self.IN_CLOEXEC)
        if self.fd < 0 or self.libc.inotify_add_watch(self.fd, os.fsencode(path), self.IN_OPEN) < 0:
            raise Failure(f"inotify: {os.strerror(ctypes.get_errno())}")

    def wait(self, timeout=WAIT):
        """Whether the file was opened (within timeout)."""
        return bool(select.select([self.fd], [], [], timeout)[0])

    def close(self):
        os.close(self.fd)


class QuickClick:
    """Clicks where the pointer is through a connection to the display made
    beforehand: when every millisecond counts, no program has to start. Right
    after the click it sets the root property MARK, so that a MapWatch shows
    what came before the click and what after."""

    MARK = "XORDECODE_TEST_CLICKED"

    def __init__(self):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XInternAtom.restype = ctypes.c_ulong
        self.display = ctypes.c_void_p(self.x11.XOpenDisplay(ENV["DISPLAY"].encode()))
        if not self.display:
            raise Failure("cannot open the display")
        self.root = ctypes.c_ulong(self.x11.XDefaultRootWindow(self.display))
        self.mark = ctypes.c_ulong(self.x11.XInternAtom(self.display, self.MARK.encode(), 0))

    def click(self):
        for down in (1, 0):
            self.xtst.XTestFakeButtonEvent(self.display, 1, down, 0)
        string_type, eight_bits, replace = 31, 8, 0
        self.x11.XChangeProperty(self.display, self.root, self.mark, ctypes.c_ulong(string_type), eight_bits,
                                 replace, b"1", 1)
        self.x11.XFlush(self.display)

    def close(self):
        self.x11.XCloseDisplay(self.display)


def xor(data, key):
    return bytes(b ^ key for b in data)


class Program:
    """One run of the window, in its own folder."""

    def __init__(self, exe, folder, env=None, args=()):
        self.exe, self.env, self.args = exe, env, list(args)
        self.folder = folder
        self.scale = float((env or {}).get("QT_SCALE_FACTOR", 1))
        # Kept in a file: a pipe nobody reads could fill up and stop the program.
        self.log = tempfile.TemporaryFile()
        self.start()

    def start(self):
        """Starts the program (again) and waits for its window."""
        self.proc = subprocess.Popen([self.exe, *self.args], cwd=self.folder, env=dict(ENV, **(self.env or {})),
                                     stdout=self.log, stderr=subprocess.STDOUT)
        self.win = poll("the main window", lambda: self._main_window())
        # The window manager maps the frame after the client; wait for both.
        poll("the main window to be viewable", lambda: "IsViewable" in run("xwininfo", "-id", str(self.win)))
        poll("the main window to have the focus", lambda: self.focused() == self.win)

    def _main_window(self):
        found = windows(TITLE, self.proc.pid)
        return found[0] if len(found) == 1 else None

    def focused(self):
        out = run("xdotool", "getwindowfocus", check=False).strip()
        return int(out) if out else None

    def origin(self):
        x, y, _, _ = geometry(self.win)
        return x, y

    def click(self, where, times=1, win=None):
        """Clicks client coordinates of win (the main window by default):
        the way a person does, with times > 1 a fast multi-click."""
        x, y = geometry(win or self.win)[:2]
        pointer_clicks(x + round(where[0] * self.scale), y + round(where[1] * self.scale), times)

    def keys(self, *names):
        run("xdotool", "key", "--delay", "40", *names)

    def type(self, text):
        run("xdotool", "type", "--delay", "30", text)

    def dialog(self):
        return poll("the open-file dialog", lambda: windows(DIALOG_TITLE, self.proc.pid))[0]

    def no_dialog(self):
        poll("the open-file dialog to close", lambda: not windows(DIALOG_TITLE, self.proc.pid))

    def choose_by_typing(self, path):
        """In the open dialog: types a full path into the name box, then Enter."""
        self.dialog()
        self.type(path)
        self.keys("Return")
        self.no_dialog()

    def set_key(self, text):
        """Clicks into the key box, replaces its text by typing."""
        self.click(KEY_BOX)
        self.keys("ctrl+a")
        self.type(text)

    def close_box_point(self):
        """Screen point of the window manager's close button of the main window."""
        x, y, w, _ = geometry(self.win)
        return x + w - 11, y - 10

    def close_box(self):
        """Clicks the window manager's close button of the main window."""
        pointer_clicks(*self.close_box_point(), 1)

    def wait_exit(self, timeout=WAIT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def sync(self):
        """Waits until the program has handled every input sent so far:
        "..." opens the dialog only once all earlier events are done."""
        self.click(CHOOSE)
        self.dialog()
        self.keys("Escape")
        self.no_dialog()

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


def wait_file(path, content):
    def ready():
        try:
            with open(path, "rb") as f:
                return f.read() == content
        except OSError:
            return False
    poll(f"{path} with the expected bytes", ready)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def sample(n, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(n))


def ten_files(folder):
    for i in range(10):
        write(os.path.join(folder, f"file{i}.bin"), sample(1000 + i, i))


def check_over_window(p, box):
    """A box belongs over its window, not in the middle of the screen (which
    the window, at its designed place, is far from): its centre within the
    window's frame."""
    bx, by, bw, bh = geometry(box)
    wx, wy, ww, wh = geometry(p.win)
    if not (wx <= bx + bw // 2 <= wx + ww and wy - 40 <= by + bh // 2 <= wy + wh + 10):
        raise Failure(f"the box at {bx},{by} {bw}x{bh} is not over the window at {wx},{wy} {ww}x{wh}")


# --- scenarios -------------------------------------------------------------

def start_up(p):
    """Caption, client size and minimum size, focus in the key box; the first
    "Create File" opens the dialog and processes nothing."""
    if run("xdotool", "getwindowname", str(p.win)).strip() != TITLE:
        raise Failure("wrong caption")
    _, _, w, h = geometry(p.win)
    if (w, h) != CLIENT_SIZE:
        raise Failure(f"client size {w}x{h}, expected {CLIENT_SIZE}")
    ten_files(p.folder)
    # Typing right away goes to the key box: "5A" + "3" is key A3.
    p.type("3")
    p.click(CREATE_FILE)
    p.choose_by_typing(os.path.join(p.folder, "file1.bin"))
    if [n for n in os.listdir(p.folder) if n.startswith("decode")]:
        raise Failure("the first Create File processed a file")
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(read(os.path.join(p.folder, "file1.bin")), 0xA3))
    # The window cannot be made smaller than its design.
    run("xdotool", "windowsize", str(p.win), "120", "40")
    p.sync()
    _, _, w, h = geometry(p.win)
    if w < CLIENT_SIZE[0] or h < CLIENT_SIZE[1]:
        raise Failure(f"the window was shrunk to {w}x{h}")


def typed_path_then_one_click(p):
    """A path typed into the dialog + Enter leaves no popup behind: the next
    click reaches the key box, the key typed next is used by one click on
    "Create File", and the output lands beside the chosen file."""
    sub = os.path.join(p.folder, "sub")
    os.mkdir(sub)
    ten_files(sub)
    source = os.path.join(sub, "file3.bin")
    p.click(CREATE_FILE)
    p.choose_by_typing(source)
    left = [w for w in process_windows(p.proc.pid) if w != p.win]
    if left:
        raise Failure(f"windows left after the dialog closed: {left}")
    p.set_key("3C")
    p.click(CREATE_FILE)
    wait_file(os.path.join(sub, "decode.bin"), xor(read(source), 0x3C))
    if os.path.exists(os.path.join(p.folder, "decode.bin")):
        raise Failure("output written to the starting folder")


def stray_clicks_choose_nothing(p):
    """Multi-clicks on the buttons: the later clicks must not choose (or
    decode) a file the user never confirmed, round after round."""
    ten_files(p.folder)
    for button, times in ((CREATE_FILE, 2), (CHOOSE, 3), (CREATE_FILE, 3), (CHOOSE, 2)):
        p.click(button, times)
        if overlap(geometry(p.dialog()), geometry(p.win), margin=10):
            raise Failure("the dialog lies over the window, where the clicks land")
        p.keys("Escape")
        p.no_dialog()
        # Still nothing chosen: "Create File" opens the dialog again.
        p.click(CREATE_FILE)
        p.dialog()
        p.keys("Escape")
        p.no_dialog()
        if [n for n in os.listdir(p.folder) if n.startswith("decode")]:
            raise Failure("a stray click decoded a file")
    # Once a file is chosen, a double-click on "..." and Escape keep it.
    source = os.path.join(p.folder, "file0.bin")
    p.click(CHOOSE)
    p.choose_by_typing(source)
    for _ in range(2):
        p.click(CHOOSE, 2)
        p.dialog()
        p.keys("Escape")
        p.no_dialog()
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(read(source), KEY))


def enter_presses_focused_button(p):
    """Enter and keypad Enter press the focused "Create File"; Enter in the
    key box does nothing."""
    ten_files(p.folder)
    source = os.path.join(p.folder, "file2.bin")
    output = os.path.join(p.folder, "decode.bin")
    p.click(CHOOSE)
    p.choose_by_typing(source)
    p.set_key("11")
    p.keys("Return")
    p.sync()
    if os.path.exists(output):
        raise Failure("Enter in the key box decoded")
    p.click(KEY_BOX)
    p.keys("Tab", "Return")
    wait_file(output, xor(read(source), 0x11))
    os.remove(output)
    p.keys("KP_Enter")
    wait_file(output, xor(read(source), 0x11))
    # Enter on the focused "..." opens the dialog.
    p.keys("Tab", "Tab", "Return")
    p.dialog()
    p.keys("Escape")
    p.no_dialog()


def invalid_key_shows_one_box(p):
    """An invalid key: one box under the application title, the old output
    untouched, and the window usable afterwards."""
    ten_files(p.folder)
    source = os.path.join(p.folder, "file4.bin")
    output = os.path.join(p.folder, "decode.bin")
    write(output, b"earlier output")
    p.click(CHOOSE)
    p.choose_by_typing(source)
    p.set_key("zz")
    p.click(CREATE_FILE)
    poll("the error display", lambda: windows(APP_TITLE, p.proc.pid))
    if len(windows(APP_TITLE, p.proc.pid)) != 1 or windows(ERROR_TITLE, p.proc.pid):
        raise Failure("expected exactly one box")
    check_over_window(p, windows(APP_TITLE, p.proc.pid)[0])
    p.keys("Return")
    poll("the error display to close", lambda: not windows(APP_TITLE, p.proc.pid))
    p.sync()
    if windows(APP_TITLE, p.proc.pid) or read(output) != b"earlier output":
        raise Failure("a second box, or the output was touched")
    p.set_key("5A")
    p.click(CREATE_FILE)
    wait_file(output, xor(read(source), KEY))


def deleted_source_shows_one_error(p):
    """A chosen source deleted meanwhile: one "Ошибка" box, no second box."""
    ten_files(p.folder)
    source = os.path.join(p.folder, "file5.bin")
    p.click(CHOOSE)
    p.choose_by_typing(source)
    os.remove(source)
    p.click(CREATE_FILE)
    poll("the error box", lambda: windows(ERROR_TITLE, p.proc.pid))
    if len(windows(ERROR_TITLE, p.proc.pid)) != 1:
        raise Failure("more than one error box")
    p.keys("Return")
    poll("the error box to close", lambda: not windows(ERROR_TITLE, p.proc.pid))
    p.sync()
    if windows(ERROR_TITLE, p.proc.pid) or windows(APP_TITLE, p.proc.pid):
        raise Failure("a second box appeared")
    if [n for n in os.listdir(p.folder) if n.startswith("decode")]:
        raise Failure("an output was written")


def cancel_keeps_choice(p):
    """Escape in the dialog keeps the earlier choice."""
    ten_files(p.folder)
    source = os.path.join(p.folder, "file6.bin")
    p.click(CHOOSE)
    p.choose_by_typing(source)
    p.click(CHOOSE)
    p.dialog()
    p.keys("Escape")
    p.no_dialog()
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(read(source), KEY))


# Client coordinates of a name in the dialog's file list (row 0 is the first).
def list_row(row):
    return (130, 70 + 18 * row)


def deliberate_double_click(p, where, win):
    x, y = geometry(win)[:2]
    run("xdotool", "mousemove", str(x + where[0]), str(y + where[1]))
    time.sleep(0.3)
    pointer_clicks(x + where[0], y + where[1], 2)


def stray_clicks_where_dialog_must_cover_window(p):
    """With the window in the middle of the screen the dialog cannot go beside
    it and lies over the buttons: the rest of a multi-click on a button still
    chooses nothing, while a deliberate double-click on a name chooses it."""
    ten_files(p.folder)
    run("xdotool", "windowmove", str(p.win), "330", "330")
    poll("the window to move", lambda: geometry(p.win)[1] > 300)
    # Where a click lands in the list depends on where in the button it hit:
    # several points of each button, so that some hit the middle of a name.
    rounds = [((CREATE_FILE[0], y), 2) for y in (59, 65, 71, 77)]
    rounds += [((CHOOSE[0], y), 3) for y in (11, 16, 21, 25)]
    for button, times in rounds:
        p.click(button, times)
        dialog = p.dialog()
        if not overlap(geometry(dialog), geometry(p.win)):
            raise Failure("the dialog does not cover the window: nothing is tested")
        p.keys("Escape")
        p.no_dialog()
        p.click(CREATE_FILE)
        p.dialog()
        p.keys("Escape")
        p.no_dialog()
        if [n for n in os.listdir(p.folder) if n.startswith("decode")]:
            raise Failure("a stray click decoded a file")
    p.click(CREATE_FILE)
    deliberate_double_click(p, list_row(2), p.dialog())
    p.no_dialog()
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(read(os.path.join(p.folder, "file2.bin")), KEY))


def inside_screen_at_high_scale(p):
    """At scale factor 2 the designed position would put the window past the
    screen's edge: the window and the dialog stay inside the screen."""
    def inside(win, what):
        x, y, w, h = geometry(win)
        if x < 0 or y < 0 or x + w > SCREEN[0] or y + h > SCREEN[1]:
            raise Failure(f"{what} at {x},{y} size {w}x{h} is not inside the screen")
    inside(p.win, "the window")
    p.click(CHOOSE)
    inside(p.dialog(), "the dialog")
    p.keys("Escape")
    p.no_dialog()


BIG = 3 << 30  # sparse: reading it is quick, writing the output is not


def close_during_decode(p, wait_for_progress):
    """Returns whether the close box was clicked before the progress dialog
    was on the screen (which the window shows before it handles the close)."""
    output = os.path.join(p.folder, "decode.bin")
    source = os.path.join(p.folder, "big.bin")
    with open(source, "wb") as f:
        f.truncate(BIG)
    write(output, b"earlier output")
    if wait_for_progress:
        p.click(CHOOSE)
        p.choose_by_typing(source)
    else:
        # Chosen through "Create File", which keeps the focus for Enter below.
        p.click(CREATE_FILE)
        p.choose_by_typing(source)
    watch = MapWatch()
    try:
        if wait_for_progress:
            p.click(CREATE_FILE)
            poll("the progress dialog", lambda: len(windows(TITLE, p.proc.pid)) == 2)
            p.close_box()
        else:
            # The pointer waits on the close box; Enter presses "Create File",
            # and the close box is clicked the moment the decode opens its
            # source, from a display connection made beforehand.
            opened, quick = OpenWatch(source), QuickClick()
            try:
                run("xdotool", "mousemove", *map(str, p.close_box_point()))
                p.keys("Return")
                if not opened.wait():
                    raise Failure("Enter on \"Create File\" started no decode")
                quick.click()
            finally:
                opened.close()
                quick.close()
        code = p.wait_exit(60)
        closed_first = watch.first_map_after(QuickClick.MARK)
        if wait_for_progress and not watch.maps():
            raise Failure("the watch saw no progress dialog: it cannot tell the cases apart")
    finally:
        watch.stop()
    if code != 0:
        raise Failure(f"exit code {code}")
    if read(output) != b"earlier output":
        raise Failure("the earlier output was changed")
    if sorted(os.listdir(p.folder)) != ["big.bin", "decode.bin"]:
        raise Failure(f"files left: {sorted(os.listdir(p.folder))}")
    return closed_first


def close_while_progress_shown(p):
    """The close box while the progress dialog is shown cancels and exits 0."""
    close_during_decode(p, True)


def close_before_progress_shown(p):
    """The close box right after "Create File", before any progress is shown,
    also cancels and exits 0. A busy machine may show the progress dialog
    before the click, which is the other case: then it is tried again, and
    fails when that case is never reached."""
    for attempt in range(5):
        if attempt:
            p.start()
        if close_during_decode(p, False):
            return
        print(f"close_before_progress_shown: attempt {attempt + 1}: the progress dialog came first", flush=True)
    raise Failure("the progress dialog appeared before the close in every attempt: the case was not tested")


def close_exits_zero(p):
    """Closing the window after a decode ends the program with code 0."""
    ten_files(p.folder)
    source = os.path.join(p.folder, "file7.bin")
    p.click(CREATE_FILE)
    p.choose_by_typing(source)
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(read(source), KEY))
    p.close_box()
    code = p.wait_exit()
    if code != 0:
        raise Failure(f"exit code {code}")


def double_click_on_create_file_decodes_once(p):
    """A double-click on "Create File" decodes once, also in place (where a
    second decode would quietly undo the first); a later click decodes again."""
    source = os.path.join(p.folder, "decode.bin")  # its output is itself
    original = sample(5000, 9)
    write(source, original)
    p.click(CHOOSE)
    p.choose_by_typing(source)
    for expected in (xor(original, KEY), original):
        p.click(CREATE_FILE, 2)
        wait_file(source, expected)
        p.sync()  # the second press has been handled
        if read(source) != expected:
            raise Failure("the double-click decoded twice")
    p.click(CREATE_FILE)
    wait_file(source, xor(original, KEY))


def key_menu_from_the_keyboard_and_guess_question(p):
    """Shift+F10 in the key box opens its menu, whose "Guess key" is G. An
    unsure guess asks first, in a box over the window: No keeps the typed
    key, Yes replaces it, and Ctrl+Z brings the typed key back."""
    source = os.path.join(p.folder, "noise.bin")
    data = bytes(random.Random(14).randrange(256) for _ in range(8192))
    write(source, data)
    output = os.path.join(p.folder, "decode.bin")
    p.click(CHOOSE)
    p.choose_by_typing(source)

    def ask():
        p.click(KEY_BOX)
        before = set(process_windows(p.proc.pid))
        p.keys("shift+F10")
        poll("the key box's menu", lambda: set(process_windows(p.proc.pid)) - before)
        p.keys("g")
        return poll("the question", lambda: windows(APP_TITLE, p.proc.pid))[0]

    check_over_window(p, ask())
    p.keys("Escape")  # No
    poll("the question to close", lambda: not windows(APP_TITLE, p.proc.pid))
    p.click(CREATE_FILE)
    wait_file(output, xor(data, KEY))
    os.remove(output)

    ask()
    p.keys("Return")  # Yes
    poll("the question to close", lambda: not windows(APP_TITLE, p.proc.pid))
    p.click(CREATE_FILE)
    poll("the output", lambda: os.path.exists(output))
    p.sync()
    if read(output) == xor(data, KEY):
        raise Failure("Yes did not replace the key")
    p.click(KEY_BOX)
    p.keys("ctrl+z")
    p.click(CREATE_FILE)
    wait_file(output, xor(data, KEY))


def typed_folder_path_leaves_no_popup(p):
    """A folder path typed into the dialog + Enter opens that folder in the
    dialog and leaves no completion popup over it."""
    sub = os.path.join(p.folder, "sub")
    os.mkdir(sub)
    ten_files(sub)
    p.click(CHOOSE)
    dialog = p.dialog()
    p.type(sub + "/")
    poll("the completion popup", lambda: [w for w in process_windows(p.proc.pid) if w not in (p.win, dialog)])
    p.keys("Return")
    try:
        poll("no window but the dialog and the main window",
             lambda: not [w for w in process_windows(p.proc.pid) if w not in (p.win, dialog)], timeout=5)
    except Failure:
        raise Failure(f"windows left besides the dialog: {process_windows(p.proc.pid)}")
    p.type("file4.bin")
    p.keys("Return")
    p.no_dialog()
    p.click(CREATE_FILE)
    wait_file(os.path.join(sub, "decode.bin"), xor(read(os.path.join(sub, "file4.bin")), KEY))


def file_on_the_command_line(p):
    """A file named on the command line (a desktop entry's %f), relative and
    with a Cyrillic name, is taken as a chosen one: the first "Create File"
    decodes it beside it, without a dialog; further arguments are ignored."""
    p.stop()
    sub = os.path.join(p.folder, "sub")
    os.makedirs(sub)
    data = sample(5000, 3)
    write(os.path.join(sub, "Проба файл.dat"), data)
    q = Program(p.exe, p.folder, args=[os.path.join("sub", "Проба файл.dat"), "ignored.bin"])
    try:
        q.click(CREATE_FILE)
        wait_file(os.path.join(sub, "decode.dat"), xor(data, KEY))
        if windows(DIALOG_TITLE, q.proc.pid):
            raise Failure("a dialog opened for a file from the command line")
        if [n for n in os.listdir(p.folder) if n.startswith("decode")]:
            raise Failure("the output is not beside the command-line file")
    finally:
        q.stop()


def shortcuts_choose_and_guess(p):
    """Ctrl+O opens the dialog as "..." does; Ctrl+G guesses the key as the
    key box's "Guess key" does: Create File then decodes with the guess."""
    plain = b"The quick brown fox jumps over the lazy dog. " * 40
    write(os.path.join(p.folder, "text.bin"), xor(plain, 0x3C))
    p.keys("ctrl+o")
    p.choose_by_typing(os.path.join(p.folder, "text.bin"))
    p.keys("ctrl+g")
    p.sync()
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), plain)


def about_from_the_key_menu(p):
    """The key box's menu ends with "About xordecode…": Up from the menu's
    top reaches it; its box opens over the window and Escape closes it."""
    p.click(KEY_BOX)
    before = set(process_windows(p.proc.pid))
    p.keys("shift+F10")
    poll("the key box's menu", lambda: set(process_windows(p.proc.pid)) - before)
    p.keys("Up", "Return")
    check_over_window(p, poll("the About box", lambda: windows("About xordecode", p.proc.pid))[0])
    p.keys("Escape")
    poll("the About box to close", lambda: not windows("About xordecode", p.proc.pid))


def settings_name(text):
    """Whether a settings file of this scenario's configuration folder holds text."""
    for folder, _, files in os.walk(ENV["XDG_CONFIG_HOME"]):
        for name in files:
            with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as f:
                if text in f.read():
                    return True
    return False


def dialog_remembers_its_folder_across_runs(p):
    """The open dialog of the next run starts in the folder of the file chosen
    last (a bare name typed there is found in it); once that folder is gone,
    in the current directory."""
    remembered, elsewhere = os.path.join(p.folder, "remembered"), os.path.join(p.folder, "elsewhere")
    os.makedirs(remembered)
    os.makedirs(elsewhere)
    write(os.path.join(remembered, "first.bin"), sample(3000, 5))
    second, third = sample(4000, 6), sample(5000, 7)
    write(os.path.join(remembered, "second.bin"), second)
    write(os.path.join(elsewhere, "third.bin"), third)
    p.click(CHOOSE)
    p.choose_by_typing(os.path.join(remembered, "first.bin"))
    # The folder is written to the settings just after the dialog goes: the
    # program is ended only once it stands there, or the kill could come first.
    poll("the chosen folder in the settings", lambda: settings_name(remembered))
    p.stop()
    for bare, expected_folder, data in (("second.bin", remembered, second), ("third.bin", elsewhere, third)):
        q = Program(p.exe, elsewhere)
        try:
            q.click(CHOOSE)
            q.choose_by_typing(bare)
            q.click(CREATE_FILE)
            wait_file(os.path.join(expected_folder, "decode.bin"), xor(data, KEY))
        finally:
            q.stop()
        shutil.rmtree(remembered, ignore_errors=True)  # the next run finds the folder gone


def pixel(p, where):
    """The colour at client coordinates of the main window, as the screen shows it."""
    x, y = geometry(p.win)[:2]
    out = run("import", "-window", "root", "-crop", f"1x1+{x + where[0]}+{y + where[1]}", "-depth", "8", "txt:-")
    return re.search(r"#[0-9A-Fa-f]{6}", out)[0]


def screenshot(p, name):
    """A picture of the screen beside the scenario's folder, to be looked at."""
    run("import", "-window", "root", os.path.join(os.path.dirname(p.folder), name), check=False)


def note_after_a_decode(p):
    """After a decode a note appears beside "Create File" by itself, keeps
    the focus where it was, and goes after a few seconds."""
    data = sample(3000, 9)
    source = os.path.join(p.folder, "dump.bin")
    write(source, data)
    p.click(CHOOSE)
    p.choose_by_typing(source)
    background = pixel(p, NOTE_PADDING)
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(data, KEY))
    poll("the note", lambda: pixel(p, NOTE_PADDING) != background)
    screenshot(p, "xvfb-note.png")
    if p.focused() != p.win:
        raise Failure("the note took the focus")
    p.keys("Tab")  # the focus is on Create File, where the click left it: Tab goes on to the path box
    started = time.monotonic()
    poll("the note to go", lambda: pixel(p, NOTE_PADDING) == background, timeout=12)
    if time.monotonic() - started < 3:
        raise Failure("the note went too soon to be read")


def save_elsewhere_after_a_failed_output(p):
    """An output that cannot be made (a folder holds its name): the error box,
    then the question; Yes opens the save dialog, and the decode goes where it
    says. The next "Create File" is beside the source again."""
    data = sample(4000, 5)
    source = os.path.join(p.folder, "dump.bin")
    write(source, data)
    os.mkdir(os.path.join(p.folder, "decode.bin"))
    elsewhere = os.path.join(p.folder, "elsewhere")
    os.mkdir(elsewhere)
    p.click(CHOOSE)
    p.choose_by_typing(source)
    p.click(CREATE_FILE)
    error = poll("the error box", lambda: windows(ERROR_TITLE, p.proc.pid))[0]
    check_over_window(p, error)
    p.keys("Return")
    question = poll("the question", lambda: windows(APP_TITLE, p.proc.pid))[0]
    check_over_window(p, question)
    screenshot(p, "xvfb-save-elsewhere.png")
    p.keys("Return")  # Yes
    poll("the save dialog", lambda: windows(SAVE_TITLE, p.proc.pid))
    p.keys("ctrl+a")
    p.type(os.path.join(elsewhere, "rescued.bin"))
    p.keys("Return")
    poll("the save dialog to close", lambda: not windows(SAVE_TITLE, p.proc.pid))
    wait_file(os.path.join(elsewhere, "rescued.bin"), xor(data, KEY))
    os.rmdir(os.path.join(p.folder, "decode.bin"))
    p.click(CREATE_FILE)
    wait_file(os.path.join(p.folder, "decode.bin"), xor(data, KEY))


def decode_to_from_the_key_menu(p):
    """"Decode to…" in the key box's menu (its access key E) asks where to
    write and writes there; Escape in its dialog writes nothing."""
    data = sample(2000, 7)
    source = os.path.join(p.folder, "dump.bin")
    write(source, data)
    target = os.path.join(p.folder, "chosen.out")
    p.click(CHOOSE)
    p.choose_by_typing(source)
    for answer in ("Escape", target):
        p.click(KEY_BOX)
        before = set(process_windows(p.proc.pid))
        p.keys("shift+F10")
        poll("the key box's menu", lambda: set(process_windows(p.proc.pid)) - before)
        p.keys("e")
        poll("the save dialog", lambda: windows(SAVE_TITLE, p.proc.pid))
        if answer == "Escape":
            p.keys("Escape")
        else:
            p.keys("ctrl+a")
            p.type(answer)
            p.keys("Return")
        poll("the save dialog to close", lambda: not windows(SAVE_TITLE, p.proc.pid))
        if answer == "Escape":
            p.sync()
            if sorted(os.listdir(p.folder)) != ["dump.bin"]:
                raise Failure(f"a cancelled Decode to… wrote {os.listdir(p.folder)}")
    wait_file(target, xor(data, KEY))


SCENARIOS = [start_up, typed_path_then_one_click, stray_clicks_choose_nothing,
             stray_clicks_where_dialog_must_cover_window, inside_screen_at_high_scale, enter_presses_focused_button,
             invalid_key_shows_one_box, deleted_source_shows_one_error, cancel_keeps_choice,
             close_while_progress_shown, close_before_progress_shown, close_exits_zero,
             double_click_on_create_file_decodes_once, key_menu_from_the_keyboard_and_guess_question,
             typed_folder_path_leaves_no_popup, file_on_the_command_line, shortcuts_choose_and_guess,
             about_from_the_key_menu, dialog_remembers_its_folder_across_runs, note_after_a_decode,
             save_elsewhere_after_a_failed_output, decode_to_from_the_key_menu]


ENV_FOR = {"inside_screen_at_high_scale": {"QT_SCALE_FACTOR": "2"}}


# --- the X server ------------------------------------------------------------

def start_display():
    """Xvfb on a free display (it picks the number) and openbox on it."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                             "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as f:
        number = f.readline().strip()
    if not number:
        raise Failure("Xvfb did not start")
    ENV["DISPLAY"] = ":" + number
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=ENV, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, start_new_session=True)
    poll("openbox", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in
         run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False))
    return xvfb, wm


def main():
    exe, out_dir = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    wanted = sys.argv[3:]
    os.makedirs(out_dir, exist_ok=True)
    # openbox writes its log under the cache folder: this run's, not the user's.
    ENV["XDG_CACHE_HOME"] = tempfile.mkdtemp(prefix="xordecode-cache-", dir=out_dir)
    for tool in ("Xvfb", "openbox", "xdotool", "xwininfo", "xprop", "xev", "import"):
        if not shutil.which(tool):
            print(f"missing {tool}: run scripts/install-deps.sh", file=sys.stderr)
            return 1
    xvfb, wm = start_display()
    failed = []
    try:
        for scenario in SCENARIOS:
            if wanted and scenario.__name__ not in wanted:
                continue
            folder = tempfile.mkdtemp(prefix="xordecode-xvfb-", dir=out_dir)
            # Each scenario's settings of its own, none from the user's.
            config = tempfile.mkdtemp(prefix="xordecode-config-", dir=out_dir)
            ENV["XDG_CONFIG_HOME"] = config
            p = None
            started = time.monotonic()
            try:
                p = Program(exe, folder, ENV_FOR.get(scenario.__name__))
                scenario(p)
                print(f"PASS {scenario.__name__} ({time.monotonic() - started:.1f} s)", flush=True)
            except Exception as e:  # noqa: BLE001 - every failure is reported the same way
                shot = os.path.join(out_dir, f"xvfb-{scenario.__name__}.png")
                run("import", "-window", "root", shot, check=False)
                print(f"FAIL {scenario.__name__}: {e} (screenshot {shot})", flush=True)
                if not isinstance(e, Failure):
                    traceback.print_exc()
                if p:
                    print("program output (end):\n" + p.output()[-3000:], flush=True)
                failed.append(scenario.__name__)
            finally:
                if p:
                    p.stop()
                shutil.rmtree(folder, ignore_errors=True)
                shutil.rmtree(config, ignore_errors=True)
    finally:
        for proc in (wm, xvfb):
            proc.send_signal(signal.SIGTERM)
            proc.wait()
    print(f"{len(failed)} failed: {' '.join(failed)}" if failed else "all passed")
    return 1 if failed else 0


ENV = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
ENV.pop("DISPLAY", None)
ENV["LC_ALL"] = "C.UTF-8"

if __name__ == "__main__":
    sys.exit(main())
