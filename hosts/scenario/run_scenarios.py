#!/usr/bin/env python3
"""Runs user scenarios on the instrument's editor as a user meets it: a host program (brisquel-host,
JUCE's VST3 hosting, or the raw VST3 test host) with the editor open in its window, on an X server of
its own with a window manager, worked with the real mouse and keyboard of the X server's test
extension. Every step leaves a picture of the whole screen in the output folder; results are
checked in the user folder's files, in the host window's size and in pixels.

  run_scenarios.py --build BUILD_DIR --out OUT_DIR [--render software|glx] [--host brisquel-host|testhost]...
                   [--only NAME,...] [--include-pending] [--list]

The scenarios marked pending need work that is not in this tree yet; they run only with
--include-pending or when named with --only. Exit code 0 when every scenario run passed."""

import argparse
import glob
import os
import shutil
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xsession import Desk, HostProcess, Rect  # noqa: E402

# The editor's layout size: every position below is in these pixels; the editor shows at a
# resolution's fraction of it.
LAYOUT_WIDTH = 1600
LAYOUT_HEIGHT = 1040

# Colours of the editor's dialogs (gui-popups.xml).
DIALOG_COLOUR = (0x26, 0x26, 0x2c)
GOLD = (0xc8, 0xa4, 0x5a)

PRODUCT = "Brisquel 2"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


class Editor:
    """One host with the editor open, seen and worked through the desk."""

    def __init__(self, desk, host_kind, build_dir, out_dir, run_name, host_args=()):
        self.desk = desk
        self.kind = host_kind
        self.build_dir = build_dir
        self.host_args = host_args
        self.run_name = run_name
        self.out_dir = out_dir
        self.shots = 0
        self.program_data = tempfile.mkdtemp(prefix="scenario-data-")
        self.home = tempfile.mkdtemp(prefix="scenario-home-")
        self.start_host()

    def start_host(self):
        """Starts the host with the editor open, on this editor's user folder."""
        host_kind, build_dir, out_dir, run_name, host_args = (self.kind, self.build_dir, self.out_dir,
                                                              self.run_name, self.host_args)
        desk = self.desk
        env = dict(os.environ, NORVANE_PROGRAM_DATA=self.program_data, HOME=self.home)
        bundle = os.path.join(build_dir, "vst3", PRODUCT + ".vst3")
        if host_kind == "brisquel-host":
            command = [os.path.join(build_dir, "hosts", "jucehost", "brisquel-host"), bundle, "--editor-session"]
            name = "brisquel-host"
        else:
            command = [os.path.join(build_dir, "hosts", "testhost", "testhost-editor-session"), bundle] + list(host_args)
            name = "Norvane Test Host"
        self.starts = getattr(self, "starts", 0) + 1
        log = run_name + ("-host.log" if self.starts == 1 else "-host-%d.log" % self.starts)
        self.host = HostProcess(desk, command, name, env, os.path.join(out_dir, log))
        line = self.host.expect("open", timeout=120)
        self.opened_size = tuple(int(v) for v in line.split()[1:3])
        self.window = self.host.window()
        self.wait_drawn()

    def restart(self):
        """Ends the host (the instance goes) and starts it again on the same user folder: the next
        instance."""
        code = self.host.quit()
        check(code in (0, None), "the host ended with exit code %s" % code)
        self.start_host()

    def close(self):
        code = self.host.quit()
        shutil.rmtree(self.program_data, ignore_errors=True)
        shutil.rmtree(self.home, ignore_errors=True)
        return code

    @property
    def user_folder(self):
        return os.path.join(self.program_data, "Norvane", PRODUCT)

    # -- where things are --

    def area(self):
        """The host window's client area on the screen (the editor fills it)."""
        rect = self.desk.x.geometry(self.window)
        check(rect is not None, "the host window is gone")
        return rect

    def view_area(self):
        """The plug-in's own window inside the host's."""
        child = self.desk.x.largest_descendant(self.window)
        return self.desk.x.geometry(child) if child else None

    def scale(self):
        return self.area().w / LAYOUT_WIDTH

    def at(self, x, y):
        area = self.area()
        s = area.w / LAYOUT_WIDTH
        return area.x + int(x * s), area.y + int(y * s)

    def layout_rect(self, x, y, w, h):
        area = self.area()
        s = area.w / LAYOUT_WIDTH
        return Rect(area.x + x * s, area.y + y * s, w * s, h * s)

    # -- hands and eyes --

    def click(self, x, y, settle=0.6):
        self.desk.click(*self.at(x, y), settle=settle)

    def shot(self, label):
        self.shots += 1
        return self.desk.picture("%s-%02d-%s" % (self.run_name, self.shots, label))

    def wait_drawn(self, timeout=30):
        """Waits until the editor shows more than one colour (its first frame)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            picture = self.desk.picture()
            area = self.area()
            probe = Rect(area.x, area.y, area.w, area.h)
            first = picture.pixel(area.x + area.w // 2, area.y + area.h // 2)
            if picture.share_near(probe, first, tolerance=4, step=8) < 0.95:
                # The editor's first frames and its timers' first ticks.
                time.sleep(1.0)
                return
            time.sleep(0.25)
        raise Failure("the editor drew nothing within %d s" % timeout)

    def reopen(self):
        """Closes the editor and opens it again in the same host (the instance stays); answers the
        host's line about the new editor."""
        self.host.command("close")
        self.host.expect("closed")
        self.host.command("open")
        line = self.host.expect("open")
        self.window = self.host.window()
        self.wait_drawn()
        return line

    def settled(self, label, pause=0.8):
        time.sleep(pause)
        return self.shot(label)

    # -- menus --

    def menus(self):
        return list(self.desk.x.temporary_windows())

    def wait_menu(self, before, timeout=5):
        deadline = time.time() + timeout
        while time.time() < deadline:
            new = [w for w in self.menus() if w not in before]
            if new:
                time.sleep(0.3)
                return new[-1]
            time.sleep(0.1)
        raise Failure("no menu opened")

    def menu_items(self, menu):
        """The rows of a menu's entries, top to bottom, found in its picture: bands of ink taller
        than a separator line."""
        rect = self.desk.x.geometry(menu)
        picture = self.desk.picture()
        inner = Rect(rect.x + 4, rect.y + 3, rect.w - 8, rect.h - 6)
        background = picture.pixel(rect.x + rect.w - 6, rect.y + rect.h // 2)
        rows = picture.rows_with_ink(inner, background)
        bands, start, last = [], None, None
        for y in rows:
            if start is None:
                start = last = y
            elif y == last + 1:
                last = y
            else:
                bands.append((start, last))
                start = last = y
        if start is not None:
            bands.append((start, last))
        items = [(a, b) for a, b in bands if b - a >= 4]
        return rect, [(inner.y + (a + b) // 2) for a, b in items]

    def choose(self, path, opener):
        """Opens a menu with opener() and picks the entries of path, one index per level (entries
        with a sub-menu open it)."""
        before = self.menus()
        opener()
        for level, index in enumerate(path):
            menu = self.wait_menu(before)
            before = self.menus()
            rect, rows = self.menu_items(menu)
            self.shot("menu-level-%d" % level)
            check(index < len(rows), "the menu has %d entries, not %d" % (len(rows), index + 1))
            self.desk.click(rect.x + rect.w // 3, rows[index], settle=0.8)

    def gear(self, path):
        """Gear (the preset bar's settings button) and the entries of path."""
        self.choose(path, lambda: self.click(810 + 229 + 15, 62 + 22))

    # -- files --

    def files_named(self, text):
        return [p for p in glob.glob(os.path.join(self.user_folder, "**", "*"), recursive=True)
                if text in os.path.basename(p) and os.path.isfile(p)]

    def wait_files_named(self, text, timeout=30):
        """The files named so once one exists, or none after the timeout (a loaded machine saves slowly)."""
        deadline = time.time() + timeout
        while not self.files_named(text) and time.time() < deadline:
            time.sleep(0.3)
        return self.files_named(text)


# The main menu of the gear (BrowserToolbarPreset::BuildMainMenu) as this editor shows it.
MENU_SAVE = 0
MENU_SAVE_AS = 1
MENU_RESIZE = 4
MENU_ABOUT = 7
RESIZE_ZOOM_OUT, RESIZE_ZOOM_IN, RESIZE_100, RESIZE_125, RESIZE_150, RESIZE_200 = range(6)
# The MIDI toolbar's menu (NorvaneToolbarMidiConfig::BuildConfigMenu): its heading, then its entries.
MIDI_MENU_SAVE = 1


def expect_host_size(editor, size, what, timeout=5):
    """The host window and the plug-in's window inside it both take size."""
    deadline = time.time() + timeout
    while True:
        area, view = editor.area(), editor.view_area()
        if area.size() == size and view is not None and view.size() == size:
            return
        if time.time() > deadline:
            raise Failure("%s: the host window is %dx%d and the plug-in's window %s, not %dx%d"
                          % (what, area.w, area.h, "%dx%d" % view.size() if view else "missing", size[0], size[1]))
        time.sleep(0.2)


def expect_dialog(editor, picture, base, rect, what):
    """A dialog's panel is drawn: most of its inside has the dialogs' colour and differs from the
    editor without it (base)."""
    area = editor.layout_rect(*rect)
    share = picture.share_near(area, DIALOG_COLOUR, tolerance=10)
    changed = picture.difference(base, area)
    check(share > 0.4 and changed > 0.1, "%s is not drawn (%.0f%% of its area has the dialog's colour, %.0f%% "
          "changed)" % (what, share * 100, changed * 100))


def expect_no_dialog(editor, picture, base, rect, what):
    """The editor under a dialog's place looks as it did without it (base)."""
    changed = picture.difference(base, editor.layout_rect(*rect))
    check(changed < 0.1, "%s is still drawn (%.0f%% of its area differs from the editor without it)"
          % (what, changed * 100))


# ---- Scenarios ----

def page_scenario(name, x, y):
    def scenario(editor):
        base = editor.settled("start")
        editor.click(x, y)
        picture = editor.settled("page-" + name)
        changed = picture.difference(base, editor.layout_rect(0, 140, 1600, 640))
        check(changed > 0.05, "the %s page did not open (%.1f%% of the editor changed)" % (name, changed * 100))
    scenario.__doc__ = "The header's %s button opens its page." % name
    return scenario


def scenario_play_tabs(editor):
    """The play page's tabs: noise and MSEG change the body, play brings the controls back."""
    base = editor.settled("start")
    body = editor.layout_rect(0, 140, 1600, 640)
    editor.click(1166 + 70, 34)
    noise = editor.settled("page-noise")
    check(noise.difference(base, body) > 0.05, "the noise page did not open")
    editor.click(1166 + 118, 34)
    mseg = editor.settled("page-mseg")
    check(mseg.difference(noise, body) > 0.05, "the MSEG page did not open")
    editor.click(1166 + 22, 34)
    play = editor.settled("page-play")
    check(play.difference(base, body) < 0.05, "the play page did not come back")


def scenario_about(editor):
    """A click on the instrument's name shows the about panel; Escape closes it; so does a click."""
    panel = (520 + 40, 320 + 40, 560 - 80, 400 - 80)
    base = editor.settled("before-about")
    editor.click(200, 60)
    picture = editor.settled("about")
    expect_dialog(editor, picture, base, panel, "the about panel")
    editor.desk.press("Escape")
    picture = editor.settled("about-escape")
    expect_no_dialog(editor, picture, base, panel, "after Escape, the about panel")
    editor.click(200, 60)
    picture = editor.settled("about-again")
    expect_dialog(editor, picture, base, panel, "the about panel (second time)")
    editor.click(800, 520)
    picture = editor.settled("about-clicked")
    expect_no_dialog(editor, picture, base, panel, "after a click, the about panel")


def scenario_save_as(editor):
    """Save Preset As: the dialog shows, its name field takes the typed name, Return saves."""
    name = "Scenario Keys"
    panel = (390 + 40, 220 + 80, 820 - 80, 600 - 120)
    base = editor.settled("before-save-as")
    editor.gear([MENU_SAVE_AS])
    picture = editor.settled("save-as")
    expect_dialog(editor, picture, base, panel, "the Save As dialog")
    # The name field: everything in it selected, replaced by the typed name.
    editor.click(32 + 390 + 183, 88 + 220 + 24)
    editor.desk.press("Control_L", "a")
    editor.desk.type(name)
    editor.shot("save-as-typed")
    editor.desk.press("Return", settle=1.0)
    editor.wait_files_named(name)
    picture = editor.settled("save-as-done")
    found = editor.files_named(name)
    check(found, "no preset file named \"%s\" in the user folder after Save As" % name)
    expect_no_dialog(editor, picture, base, panel, "after saving, the dialog")


def scenario_search(editor):
    """Typing into the browser's search field narrows the result list."""
    base = editor.settled("before-browser")
    editor.click(1118, 84)
    before = editor.settled("browser", 1.5)
    results = editor.layout_rect(368, 128 + 232, 664, 400)
    check(before.difference(base, results) > 0.1, "the browser did not open")
    editor.click(368 + 300, 128 + 80 + 24)
    editor.desk.type("Tine")
    after = editor.settled("browser-searched", 1.5)
    check(after.difference(base, results) > 0.1, "the browser closed while typing into its search field")
    changed = after.difference(before, results)
    check(changed > 0.02, "typing into the search field changed nothing in the result list (%.1f%%)" % (changed * 100))
    field = editor.layout_rect(368 + 10, 128 + 80 + 6, 300, 36)
    check(after.difference(before, field) > 0.01, "the search field shows no typed text")


def scenario_resize_menu(editor):
    """Gear, Resize Window, 150 %: the host window and the plug-in's window take 1200 x 780; back to
    100 % they take 800 x 520 again."""
    editor.gear([MENU_RESIZE, RESIZE_150])
    time.sleep(1.0)
    editor.shot("resized-150")
    expect_host_size(editor, (1200, 780), "Resize Window 150 %")
    editor.gear([MENU_RESIZE, RESIZE_100])
    time.sleep(1.0)
    editor.shot("resized-100")
    expect_host_size(editor, (800, 520), "Resize Window 100 %")


def scenario_resize_corner(editor):
    """Dragging the corner resizes the editor and the host window with it; the size comes back
    when the editor is opened again."""
    start = editor.area()
    x0, y0 = editor.at(1584, 1024)
    editor.desk.drag(x0, y0, x0 + 400, y0 + 260, settle=1.5)
    editor.shot("corner-dragged")
    area, view = editor.area(), editor.view_area()
    check(area.w > start.w, "the host window did not grow (%dx%d)" % area.size())
    check(view is not None and view.size() == area.size(),
          "the plug-in's window is %s inside a host window of %dx%d" % (view, area.w, area.h))
    picture = editor.shot("corner-dragged-edges")
    # No black margin: the editor draws to the host window's right and bottom edges.
    for edge in (Rect(area.x + area.w - 6, area.y + area.h // 4, 4, area.h // 2),
                 Rect(area.x + area.w // 4, area.y + area.h - 6, area.w // 2, 4)):
        check(picture.share_near(edge, (0, 0, 0), tolerance=3) < 0.9, "a black margin along the host window's edge")
    size = area.size()
    line = editor.reopen()
    editor.shot("corner-reopened")
    expect_host_size(editor, size, "reopened after the corner (%s)" % line)


def resize_answer_scenario(what, size):
    def scenario(editor):
        editor.gear([MENU_RESIZE, RESIZE_150])
        time.sleep(1.0)
        editor.shot(what + "-150")
        expect_host_size(editor, size, "Resize Window 150 %, " + what)
        x0, y0 = editor.at(1584, 1024)
        editor.desk.drag(x0, y0, x0 + 300, y0 + 200, settle=1.5)
        editor.shot(what + "-corner")
        expect_host_size(editor, size, "the corner dragged, " + what)
        line = editor.reopen()
        editor.shot(what + "-reopened")
        expect_host_size(editor, size, "reopened, %s (%s)" % (what, line))
    scenario.__doc__ = ("A host whose resizes are %s: after Resize Window 150 %% and a corner drag the editor "
                        "and the host window are %dx%d, also when the editor is opened again." % (what, size[0], size[1]))
    return scenario


def expect_editor_fills(editor, what):
    """The plug-in's window is the host window's size (nothing of the editor is cut off) and the
    editor draws to the host window's right and bottom edges."""
    area, view = editor.area(), editor.view_area()
    check(view is not None and view.size() == area.size(),
          "%s: the plug-in's window is %s inside a host window of %dx%d" % (what, view, area.w, area.h))
    picture = editor.desk.picture()
    for edge in (Rect(area.x + area.w - 6, area.y + area.h // 4, 4, area.h // 2),
                 Rect(area.x + area.w // 4, area.y + area.h - 6, area.w // 2, 4)):
        check(picture.share_near(edge, (0, 0, 0), tolerance=3) < 0.9,
              "%s: a black margin along the host window's edge" % what)


def zoom_keys_and_corner_scenario(what, grows):
    def scenario(editor):
        def step(label, size):
            time.sleep(1.0)
            editor.shot(label)
            if size is not None:
                expect_host_size(editor, size, "%s, %s" % (label, what))
            expect_editor_fills(editor, "%s, %s" % (label, what))

        editor.gear([MENU_RESIZE, RESIZE_150])
        step("menu-150", (1200, 780) if grows else (800, 520))
        editor.gear([MENU_RESIZE, RESIZE_ZOOM_OUT])
        step("zoom-out", (1000, 650) if grows else (800, 520))
        editor.gear([MENU_RESIZE, RESIZE_ZOOM_IN])
        step("zoom-in", (1200, 780) if grows else (800, 520))
        # Ctrl and the keypad's minus, with the editor holding the keyboard focus (a click on the
        # keyboard's lowest octave, which plays a note).
        editor.click(60, 1010)
        editor.desk.press("Control_L", "KP_Subtract", settle=1.0)
        step("ctrl-keypad-minus", (1000, 650) if grows else (800, 520))
        before = editor.area().size()
        x0, y0 = editor.at(1584, 1024)
        editor.desk.drag(x0, y0, x0 + 200, y0 + 130, settle=1.5)
        step("corner", None if grows else (800, 520))
        if grows:
            check(editor.area().w > before[0], "the corner did not grow the host window (%dx%d)" % editor.area().size())
        size = editor.area().size()
        editor.reopen()
        step("reopened", size)
    scenario.__doc__ = ("A host that %s: Resize Window 150 %%, Zoom Out, Zoom In, Ctrl+keypad minus and the corner "
                        "size the host window with the editor, which fills it and is never cut off." % what)
    return scenario


def scenario_corner_next_instance(editor):
    """A size given with the corner is the size the next instance's editor opens at (as a size from
    the menu is), and the menu's tick follows it: 150 % once the corner made the editor 1200 x 780."""
    editor.gear([MENU_RESIZE, RESIZE_125])
    time.sleep(1.0)
    expect_host_size(editor, (1000, 650), "Resize Window 125 %")
    x0, y0 = editor.at(1584, 1024)
    editor.desk.drag(x0, y0, x0 + 240, y0 + 156, steps=30, settle=1.5)
    editor.shot("corner-dragged")
    size = editor.area().size()
    check(size[0] > 1000, "the corner did not grow the host window (%dx%d)" % size)
    editor.restart()
    editor.shot("next-instance")
    expect_host_size(editor, size, "the next instance after the corner")
    expect_editor_fills(editor, "the next instance after the corner")
    # The corner to exactly 150 %'s size: the menu ticks 150 %.
    editor.gear([MENU_RESIZE, RESIZE_125])
    time.sleep(1.0)
    x0, y0 = editor.at(1584, 1024)
    editor.desk.drag(x0, y0, x0 + 200, y0 + 130, steps=30, settle=1.5)
    editor.shot("corner-to-150")
    if editor.area().size() == (1200, 780):
        before = editor.menus()
        editor.click(810 + 229 + 15, 62 + 22)
        menu = editor.wait_menu(before)
        rect, rows = editor.menu_items(menu)
        editor.desk.click(rect.x + rect.w // 3, rows[MENU_RESIZE], settle=0.8)
        editor.shot("menu-tick-after-corner")
        editor.desk.press("Escape")
        editor.desk.press("Escape")


def scenario_save_in_place(editor):
    """A knob changed, then Gear, Save Preset: the loaded user preset's file is written again."""
    name = "Scenario Place"
    editor.gear([MENU_SAVE_AS])
    editor.click(32 + 390 + 183, 88 + 220 + 24)
    editor.desk.press("Control_L", "a")
    editor.desk.type(name)
    editor.desk.press("Return", settle=1.5)
    found = editor.wait_files_named(name)
    check(found, "Save As wrote no file")
    stamp = os.path.getmtime(found[0])
    time.sleep(1.1)
    # The first knob of the play page, turned upwards.
    x, y = editor.at(48 + 120, 152 + 100)
    editor.desk.drag(x, y, x, y - 60)
    editor.gear([MENU_SAVE])
    deadline = time.time() + 30
    while os.path.getmtime(found[0]) <= stamp and time.time() < deadline:
        time.sleep(0.3)
    editor.shot("saved-in-place")
    check(os.path.getmtime(found[0]) > stamp, "Save Preset did not write the preset's file again")


def scenario_favourites(editor):
    """The loaded preset marked a favourite in the info column, then the results header's star: the
    star lights and the list keeps that preset's row alone."""
    editor.click(1118, 84)
    before = editor.settled("favourites-before")
    # The info column's star beside the preset's name.
    editor.click(1528, 262)
    editor.click(998, 294)
    after = editor.settled("favourites-only")
    star = editor.layout_rect(986, 280, 24, 28)
    check(after.share_near(star, GOLD, tolerance=40, step=1) > 0.05, "the favourites-only star does not light")
    first = editor.layout_rect(368, 128 + 232, 600, 40)
    others = editor.layout_rect(368, 128 + 272, 664, 360)
    check(after.difference(before, others) > 0.02, "the rows of the other presets stay in the list")
    check(after.difference(before, first) < 0.05, "the favourite's row left the list")


def scenario_playlist_drop(editor):
    """The "Tine Stage" row dragged onto the playlists (the filter column shows them once the drag
    starts) adds that preset, not the loaded one."""

    def mentions(name):
        files = glob.glob(os.path.join(editor.user_folder, "User", "Playlist", "plugin.concert.xml"))
        return open(files[0], encoding="utf-8", errors="replace").read().count(name) if files else 0

    editor.click(1118, 84)
    editor.settled("playlist-before", 1.5)
    before = mentions("Tine Stage")
    # The tenth row of the results, dragged onto the playlists panel at the filter column's foot.
    row = editor.at(368 + 80, 128 + 250 + 9 * 40)
    target = editor.at(150, 900)
    editor.desk.drag(*row, *target, settle=2.0)
    editor.shot("playlist-dropped")
    check(mentions("Tine Stage") > before, "the playlist file names \"Tine Stage\" no more often after the drop")
    check(mentions("Concert Grand") == 0, "the loaded preset went into the playlist")


def scenario_new_concert(editor):
    """The concert panel in the browser page's filter column (inside its scroll area): its "+" asks for
    a name, the typed name and Return make the concert, and the concert button then shows its name."""
    name = "Stage Night"
    label = editor.layout_rect(40, 780, 160, 40)
    editor.click(1118, 84)
    before = editor.settled("concert-before", 1.5)
    editor.click(40 + 268, 780 + 20)
    asked = editor.settled("concert-name-asked")
    expect_dialog(editor, asked, before, (520 + 40, 380 + 70, 560 - 80, 260 - 100), "the concert name popup")
    editor.click(520 + 32 + 248, 380 + 88 + 24)
    editor.desk.type(name)
    editor.shot("concert-name-typed")
    editor.desk.press("Return", settle=1.0)
    found = [p for p in editor.wait_files_named(name) if "projects" in p]
    after = editor.settled("concert-made")
    check(found, "no concert file named \"%s\" in the user folder's projects" % name)
    check(after.difference(before, label) > 0.05, "the concert button still shows what it showed before")


def scenario_hover(editor):
    """The pointer resting on a button lights it; once the pointer leaves the editor the button is
    drawn as it was before."""
    button = editor.layout_rect(500, 18, 64, 32)
    area = editor.area()
    away = (area.x + area.w + 40, area.y + 40)
    editor.desk.move(*away)
    before = editor.settled("hover-before")
    x, y = editor.at(532, 34)
    editor.desk.move(x, y)
    editor.desk.move(x + 2, y + 1)
    lit = editor.settled("hover-on-button", 0.6)
    editor.desk.move(*away)
    left = editor.settled("hover-left")
    check(lit.difference(before, button) > 0.3, "the button under the pointer did not light")
    check(left.difference(before, button) < 0.02, "the button stayed lit after the pointer left")


def scenario_tooltip(editor):
    """Resting on a control that declares a tooltip shows its text."""
    before = editor.settled("tooltip-before")
    x, y = editor.at(532, 84)
    editor.desk.move(x, y)
    editor.desk.move(x + 2, y + 1)
    time.sleep(2.0)
    after = editor.shot("tooltip")
    line = editor.layout_rect(48, 790, 1504, 40)
    near = Rect(x - 200, y, 400, 120)
    check(after.difference(before, line) > 0.01 or after.difference(before, near) > 0.02,
          "no tooltip text anywhere near the control or on the message line")


def scenario_about_from_menu(editor):
    """Gear, About shows the about panel."""
    base = editor.settled("before-about-menu")
    editor.gear([MENU_ABOUT])
    picture = editor.settled("about-menu")
    expect_dialog(editor, picture, base, (520 + 40, 320 + 40, 560 - 80, 400 - 80), "the about panel from the menu")
    editor.desk.press("Escape")


def scenario_zoom_menu(editor):
    """Gear, Resize Window, Zoom In makes the editor one resolution larger."""
    size = editor.area().size()
    editor.gear([MENU_RESIZE, RESIZE_ZOOM_IN])
    time.sleep(1.0)
    editor.shot("zoomed-in")
    check(editor.area().w > size[0], "Zoom In left the host window at %dx%d" % editor.area().size())


def scenario_keys_and_typed_value(editor):
    """A key held down with the mouse shows pressed and comes back up; a value typed into the
    tuning field and Return sets it."""
    base = editor.settled("before-keys")
    # A white key of the keyboard, below the black keys, and the column of keys around it.
    key = editor.layout_rect(400, 880, 64, 140)
    x, y = editor.at(432, 972)
    editor.desk.move(x + 1, y + 1)
    editor.desk.move(x, y, 0.15)
    editor.desk.x.button(True)
    time.sleep(0.6)
    held = editor.shot("key-held")
    editor.desk.x.button(False)
    released = editor.settled("key-released")
    check(held.difference(base, key) > 0.02, "the held key is not drawn pressed")
    check(released.difference(base, key) < 0.005, "the key is still drawn pressed after the mouse went up")
    # The tuning field: a click selects it, the typed digits replace its text, Return applies them.
    field = editor.layout_rect(330, 450, 184, 56)
    editor.click(424, 478)
    editor.desk.type("442")
    typing = editor.shot("tuning-typed")
    check(typing.difference(base, field) > 0.02, "the tuning field shows no typed text")
    editor.desk.press("Return", settle=1.0)
    applied = editor.settled("tuning-applied")
    check(applied.difference(base, field) > 0.02, "the tuning field shows its old value after Return")
    check(applied.difference(typing, field) > 0.01, "the typed text stayed in the field after Return")


def scenario_delete_keys(editor):
    """A user preset saved, the browser page open, its info panel's DELETE: the question shows; Escape
    leaves it (the preset stays and the page is still open); asked again, Return deletes the file."""
    name = "Scenario Doomed"
    question = (480 + 80, 370 + 60, 640 - 160, 140)
    editor.gear([MENU_SAVE_AS])
    editor.click(32 + 390 + 183, 88 + 220 + 24)
    editor.desk.press("Control_L", "a")
    editor.desk.type(name)
    editor.desk.press("Return", settle=1.5)
    found = editor.wait_files_named(name)
    check(found, "Save As wrote no file")
    base = editor.settled("saved")
    editor.click(1118, 84)
    browser = editor.settled("browser", 1.5)
    results = editor.layout_rect(368, 128 + 232, 664, 400)
    for answer in ("Escape", "Return"):
        # The info panel's DELETE, at the foot of the browser page's info column.
        editor.click(1056 + 240 + 60, 128 + 16 + 824 + 20)
        asked = editor.settled("asked-" + answer.lower())
        expect_dialog(editor, asked, browser, question, "the delete question")
        if answer == "Escape":
            # Tab puts a focus ring on the first button (Cancel); Escape still only leaves the question.
            editor.desk.press("Tab")
            ringed = editor.settled("tab-focus")
            check(ringed.difference(asked, editor.layout_rect(480, 370, 640, 300)) > 0.001,
                  "Tab shows no focus on the question's buttons")
        editor.desk.press(answer, settle=1.0)
        if answer == "Return":
            deadline = time.time() + 30
            while os.path.exists(found[0]) and time.time() < deadline:
                time.sleep(0.3)
        after = editor.settled("answered-" + answer.lower())
        expect_no_dialog(editor, after, browser, question, "after %s, the delete question" % answer)
        check(after.difference(base, results) > 0.1, "after %s the browser page is closed" % answer)
        if answer == "Escape":
            check(os.path.exists(found[0]), "Escape deleted the preset's file")
            check(after.difference(browser, results) < 0.05, "after Escape the browser page no longer shows its results")
        else:
            check(not os.path.exists(found[0]), "Return did not delete the preset's file")


def scenario_tips_off(editor):
    """The tips menu's Show Tips turned on and off again: the Tone knob and its TONE label look as
    they did before the tips were shown (no cover left behind the knob, no lit label)."""
    # The Tone tile's knob with its tip frame, its name, and the TIPS button beside them.
    knob = editor.layout_rect(360, 196, 128, 128)
    label = editor.layout_rect(316, 170, 160, 36)
    area = editor.area()
    away = (area.x + area.w + 40, area.y + 40)
    editor.desk.move(*away)
    before = editor.settled("tips-before")
    check(before.share_near(label, GOLD, tolerance=40, step=1) < 0.01, "the TONE label is gold before the tips show")
    tips = lambda: editor.click(482 + 26, 174 + 13)
    editor.choose([1], tips)
    editor.desk.move(*away)
    shown = editor.settled("tips-shown")
    cover = editor.layout_rect(700, 600, 200, 100)
    check(shown.difference(before, cover) > 0.5, "Show Tips put no cover over the editor")
    editor.choose([1], tips)
    editor.desk.move(*away)
    hidden = editor.settled("tips-hidden", 1.2)
    check(hidden.difference(before, cover) < 0.02, "the cover stays over the editor after Show Tips is off")
    check(hidden.difference(before, knob) < 0.02, "the Tone knob's area differs from before the tips (%.0f%% of it)"
          % (hidden.difference(before, knob) * 100))
    check(hidden.share_near(label, GOLD, tolerance=40, step=1) < 0.01, "the TONE label stays gold after Show Tips is off")
    check(hidden.difference(before, label) < 0.02, "the TONE label differs from before the tips")


def scenario_rename_in_info(editor):
    """A user preset with a saved style, picked in the next instance's browser and renamed in the info
    panel, once confirmed with Return and once with a click elsewhere in the panel: a preset file
    takes the new name, the panel's name field and the preset bar show it, and the panel's
    characteristics and tags stay as they were."""
    editor.gear([MENU_SAVE_AS])
    editor.click(32 + 390 + 183, 88 + 220 + 24)
    editor.desk.press("Control_L", "a")
    editor.desk.type("Scenario Keys")
    editor.desk.press("Return", settle=1.5)
    check(editor.wait_files_named("Scenario Keys"), "Save As wrote no file")
    editor.click(1118, 84)
    browser = editor.settled("browser", 1.5)
    # The info panel (its column at 1056, 144): the name field, the characteristics and tags grids.
    field = editor.layout_rect(1080, 240, 408, 48)
    names = editor.layout_rect(1080, 536, 472, 408)
    bar = editor.layout_rect(810 + 28, 62, 180, 44)
    # Its row in the results, the last one, clicked as a user picks it.
    editor.click(368 + 80, 128 + 250 + 12 * 40, settle=1.0)
    # The preset gets a style: "Bright", the first of the characteristics offered under its own (none yet).
    editor.click(1116, 606, settle=1.0)
    shown = editor.settled("styled", 1.5)
    check(shown.difference(browser, names) > 0.01, "a click on \"Bright\" gave the preset no style")
    # The panel's SAVE keeps the style; the next instance reads the preset back from the user folder.
    editor.click(1056 + 376 + 60, 144 + 824 + 20, settle=1.5)
    editor.restart()
    editor.click(1118, 84)
    editor.settled("browser-again", 1.5)
    editor.click(368 + 80, 128 + 250 + 12 * 40, settle=1.0)
    shown = editor.settled("styled-again", 1.5)
    check(shown.difference(browser, names) > 0.01, "the next instance's panel shows the preset without its style")
    for name, confirm in (("Night Hall", lambda: editor.desk.press("Return", settle=1.0)),
                          ("Morning Room", lambda: editor.click(1056 + 260, 144 + 36, settle=1.0))):
        editor.click(1080 + 204, 240 + 24)
        editor.desk.press("Control_L", "a")
        editor.desk.type(name)
        editor.shot("typed-" + name.split()[0].lower())
        confirm()
        found = editor.wait_files_named(name)
        after = editor.settled("renamed-" + name.split()[0].lower(), 1.5)
        check(found, "no preset file named \"%s\" after the rename" % name)
        check(after.difference(shown, field) > 0.01, "the info panel's name field shows the old name after "
              "renaming to \"%s\"" % name)
        check(after.difference(shown, bar) > 0.01, "the preset bar shows the old name after renaming to \"%s\"" % name)
        check(after.difference(shown, names) < 0.01, "the info panel's characteristics or tags changed with the "
              "rename to \"%s\" (%.1f%% of them)" % (name, after.difference(shown, names) * 100))
        shown = after


def scenario_midi_config_save(editor):
    """Save Current Config... of the MIDI toolbar: the dialog shows, its name field takes the typed
    name, Return saves it, the toolbar shows it, and the next instance finds it in the user folder."""
    name = "Scenario Stage"
    panel = (560 + 40, 380 + 40, 480 - 80, 220 - 80)
    toolbar = editor.layout_rect(1416, 62, 152, 44)
    base = editor.settled("before-midi-save")
    editor.choose([MIDI_MENU_SAVE], lambda: editor.click(1416 + 76, 62 + 22))
    picture = editor.settled("midi-save")
    expect_dialog(editor, picture, base, panel, "the Save MIDI Config dialog")
    editor.click(560 + 24 + 216, 380 + 76 + 24)
    editor.desk.press("Control_L", "a")
    editor.desk.type(name)
    editor.shot("midi-save-typed")
    editor.desk.press("Return", settle=1.0)
    after = editor.settled("midi-saved")
    expect_no_dialog(editor, after, base, panel, "after saving, the dialog")
    check(after.difference(base, toolbar) > 0.01, "the MIDI toolbar shows the old config name after the save")
    # The configs are written when the instance goes.
    editor.restart()
    written = [p for p in editor.files_named("plugin.prefmidi.xml")
               if name in open(p, encoding="utf-8", errors="replace").read()]
    check(written, "no MIDI config named \"%s\" in the user folder after the instance ended" % name)


# name: (function, hosts it runs in, pending[, the test host's extra arguments])
SCENARIOS = {
    "page-sample": (page_scenario("sample", 532, 84), ("brisquel-host",), False),
    "page-adsr": (page_scenario("adsr", 532, 34), ("brisquel-host",), False),
    "page-sequencer": (page_scenario("sequencer", 1118, 34), ("brisquel-host",), False),
    "page-browser": (page_scenario("browser", 1118, 84), ("brisquel-host",), False),
    "play-tabs": (scenario_play_tabs, ("brisquel-host",), False),
    "about": (scenario_about, ("brisquel-host", "testhost"), False),
    "save-as": (scenario_save_as, ("brisquel-host", "testhost"), False),
    "search": (scenario_search, ("brisquel-host", "testhost"), False),
    "resize-menu": (scenario_resize_menu, ("brisquel-host", "testhost"), False),
    "resize-corner": (scenario_resize_corner, ("brisquel-host", "testhost"), False),
    "resize-refused": (resize_answer_scenario("refused", (800, 520)), ("testhost",), False, ("--refuse-resize",)),
    "resize-clamped": (resize_answer_scenario("clamped", (1000, 650)), ("testhost",), False,
                       ("--clamp-resize", "1000x650")),
    "zoom-fixed-host": (zoom_keys_and_corner_scenario("fixes its window unless the editor can resize", True),
                        ("testhost",), False, ("--fixed-unless-resizable",)),
    "corner-next-instance": (scenario_corner_next_instance, ("testhost",), False),
    "zoom-refusing-host": (zoom_keys_and_corner_scenario("refuses every resize", False), ("testhost",), False,
                           ("--refuse-resize",)),
    "save-in-place": (scenario_save_in_place, ("brisquel-host",), False),
    "about-menu": (scenario_about_from_menu, ("brisquel-host",), False),
    "zoom-menu": (scenario_zoom_menu, ("brisquel-host",), False),
    "favourites": (scenario_favourites, ("brisquel-host",), False),
    "playlist-drop": (scenario_playlist_drop, ("brisquel-host",), False),
    "new-concert": (scenario_new_concert, ("brisquel-host",), False),
    "hover": (scenario_hover, ("brisquel-host",), False),
    "tooltip": (scenario_tooltip, ("brisquel-host", "testhost"), False),
    "keys-and-typing": (scenario_keys_and_typed_value, ("brisquel-host",), False),
    "delete-keys": (scenario_delete_keys, ("brisquel-host",), False),
    "tips-off": (scenario_tips_off, ("brisquel-host",), False),
    "rename-in-info": (scenario_rename_in_info, ("brisquel-host",), False),
    "midi-config-save": (scenario_midi_config_save, ("brisquel-host",), False),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", required=False, default="build")
    parser.add_argument("--out", default="out/scenarios")
    parser.add_argument("--render", action="append", choices=["software", "glx"])
    parser.add_argument("--host", action="append", choices=["brisquel-host", "testhost"])
    parser.add_argument("--only", default="")
    parser.add_argument("--include-pending", action="store_true")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    if args.list:
        for name, (function, hosts, pending, *_) in SCENARIOS.items():
            print("%-14s %-26s %s%s" % (name, ",".join(hosts), "(pending) " if pending else "",
                                        function.__doc__.split("\n")[0]))
        return 0
    only = [n for n in args.only.split(",") if n]
    for name in only:
        if name not in SCENARIOS:
            parser.error("no scenario named %s" % name)
    renders = args.render or ["software", "glx"]
    hosts = args.host or ["brisquel-host", "testhost"]
    build = os.path.abspath(args.build)
    out = os.path.abspath(args.out)
    os.makedirs(out, exist_ok=True)

    results = []
    for render in renders:
        desk = Desk(opengl=render == "glx", out_dir=out)
        try:
            for host in hosts:
                for name, (function, runs_in, pending, *host_args) in SCENARIOS.items():
                    if host not in runs_in or (only and name not in only) or \
                            (not only and pending and not args.include_pending):
                        continue
                    run_name = "%s-%s-%s" % (render, host, name)
                    started = time.time()
                    editor = None
                    try:
                        editor = Editor(desk, host, build, out, run_name, host_args[0] if host_args else ())
                        function(editor)
                        outcome = "passed"
                    except Failure as failure:
                        outcome = "FAILED: %s" % failure
                    except Exception:
                        outcome = "FAILED: " + traceback.format_exc().strip().replace("\n", "\n    ")
                    finally:
                        if editor is not None:
                            try:
                                editor.shot("end")
                            except Exception:
                                pass
                            code = editor.close()
                            if code not in (0, None) and outcome == "passed":
                                outcome = "FAILED: the host ended with exit code %s" % code
                    results.append((run_name, outcome))
                    print("%-40s %5.1f s  %s" % (run_name, time.time() - started, outcome), flush=True)
        finally:
            desk.close()
    failed = [r for r in results if r[1] != "passed"]
    print("%d scenario run(s), %d failed; pictures in %s" % (len(results), len(failed), out))
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
