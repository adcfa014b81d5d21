"""A user's desk for the scenarios: an X server of its own (Xvfb, with or without OpenGL), a small
window manager, a host program with the editor open, and the user's mouse and keyboard worked
through the server's test extension (XTest), so that every event reaches the editor the way a
user's does. Pictures are of the whole screen.

Only the standard library: the X client libraries are reached through ctypes."""

import ctypes
import ctypes.util
import os
import queue
import shutil
import struct
import subprocess
import threading
import time
import zlib

# ---- X through ctypes ----

_x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
_xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
_DisplayP = ctypes.c_void_p


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", Window), ("c_class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


_x11.XOpenDisplay.restype = _DisplayP
_x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
_x11.XCloseDisplay.argtypes = [_DisplayP]
_x11.XDefaultRootWindow.restype = Window
_x11.XDefaultRootWindow.argtypes = [_DisplayP]
_x11.XQueryTree.argtypes = [_DisplayP, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                            ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
_x11.XFree.argtypes = [ctypes.c_void_p]
_x11.XInternAtom.restype = ctypes.c_ulong
_x11.XInternAtom.argtypes = [_DisplayP, ctypes.c_char_p, ctypes.c_int]
_x11.XGetWindowProperty.argtypes = [_DisplayP, Window, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
                                    ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_void_p)]
_x11.XGetWindowAttributes.argtypes = [_DisplayP, Window, ctypes.POINTER(XWindowAttributes)]
_x11.XTranslateCoordinates.argtypes = [_DisplayP, Window, Window, ctypes.c_int, ctypes.c_int,
                                       ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int),
                                       ctypes.POINTER(Window)]
_x11.XGetImage.restype = ctypes.POINTER(XImage)
_x11.XGetImage.argtypes = [_DisplayP, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                           ctypes.c_ulong, ctypes.c_int]
_x11.XSync.argtypes = [_DisplayP, ctypes.c_int]
_x11.XFlush.argtypes = [_DisplayP]
_x11.XStringToKeysym.restype = ctypes.c_ulong
_x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
_x11.XKeysymToKeycode.restype = ctypes.c_ubyte
_x11.XKeysymToKeycode.argtypes = [_DisplayP, ctypes.c_ulong]
_x11.XKeycodeToKeysym.restype = ctypes.c_ulong
_x11.XKeycodeToKeysym.argtypes = [_DisplayP, ctypes.c_ubyte, ctypes.c_int]
_XErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
_x11.XSetErrorHandler.argtypes = [_XErrorHandler]
_xtst.XTestQueryExtension.argtypes = [_DisplayP] + [ctypes.POINTER(ctypes.c_int)] * 4
_xtst.XTestFakeMotionEvent.argtypes = [_DisplayP, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [_DisplayP, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeKeyEvent.argtypes = [_DisplayP, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A window that goes away between two questions is no reason to stop.
_ignore_errors = _XErrorHandler(lambda display, event: 0)
_x11.XSetErrorHandler(_ignore_errors)

IS_VIEWABLE = 2


class Rect:
    def __init__(self, x, y, w, h):
        self.x, self.y, self.w, self.h = int(x), int(y), int(w), int(h)

    def __repr__(self):
        return "%dx%d+%d+%d" % (self.w, self.h, self.x, self.y)

    def size(self):
        return (self.w, self.h)


class Picture:
    """The screen's pixels (rows of BGRX bytes as the server sends them)."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    def pixel(self, x, y):
        i = (y * self.width + x) * 4
        return (self.data[i + 2], self.data[i + 1], self.data[i])

    def colours(self, area, step=2):
        """The colours of a rectangle's pixels, every step-th in both directions."""
        x0, y0 = max(area.x, 0), max(area.y, 0)
        x1, y1 = min(area.x + area.w, self.width), min(area.y + area.h, self.height)
        for y in range(y0, y1, step):
            row = y * self.width * 4
            for x in range(x0, x1, step):
                i = row + x * 4
                yield (self.data[i + 2], self.data[i + 1], self.data[i])

    def share_near(self, area, colour, tolerance=12, step=2):
        """The share of a rectangle's pixels within tolerance of a colour."""
        total = near = 0
        for c in self.colours(area, step):
            total += 1
            if all(abs(a - b) <= tolerance for a, b in zip(c, colour)):
                near += 1
        return near / total if total else 0.0

    def difference(self, other, area, step=2, threshold=24):
        """The share of a rectangle's pixels that differ between two pictures."""
        total = changed = 0
        for a, b in zip(self.colours(area, step), other.colours(area, step)):
            total += 1
            if max(abs(p - q) for p, q in zip(a, b)) > threshold:
                changed += 1
        return changed / total if total else 0.0

    def mean(self, area, step=2):
        total = [0, 0, 0]
        count = 0
        for c in self.colours(area, step):
            count += 1
            for k in range(3):
                total[k] += c[k]
        return tuple(t / count for t in total) if count else (0, 0, 0)

    def rows_with_ink(self, area, background, tolerance=20):
        """The rows (relative to the area) that hold a pixel far from the background colour."""
        rows = []
        for y in range(area.h):
            line = Rect(area.x, area.y + y, area.w, 1)
            if any(max(abs(a - b) for a, b in zip(c, background)) > tolerance for c in self.colours(line, 1)):
                rows.append(y)
        return rows

    def write_png(self, path):
        rgb = bytearray(self.width * self.height * 3)
        rgb[0::3] = self.data[2::4]
        rgb[1::3] = self.data[1::4]
        rgb[2::3] = self.data[0::4]
        stride = self.width * 3
        raw = b"".join(b"\x00" + bytes(rgb[y * stride:(y + 1) * stride]) for y in range(self.height))

        def chunk(kind, body):
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6))
                      + chunk(b"IEND", b""))


class Display:
    """A connection to the X server: windows, pictures and the test extension's input."""

    def __init__(self, name):
        self.name = name
        self.dpy = _x11.XOpenDisplay(name.encode())
        if not self.dpy:
            raise RuntimeError("the display %s cannot be opened" % name)
        ints = [ctypes.c_int() for _ in range(4)]
        if not _xtst.XTestQueryExtension(self.dpy, *[ctypes.byref(i) for i in ints]):
            raise RuntimeError("the display %s has no test extension" % name)
        self.root = _x11.XDefaultRootWindow(self.dpy)
        attributes = self.attributes(self.root)
        self.width, self.height = attributes.width, attributes.height

    def close(self):
        if self.dpy:
            _x11.XCloseDisplay(self.dpy)
            self.dpy = None

    # -- windows --

    def children(self, window):
        root, parent = Window(), Window()
        children = ctypes.POINTER(Window)()
        count = ctypes.c_uint()
        if not _x11.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                               ctypes.byref(count)):
            return []
        result = [children[i] for i in range(count.value)]
        if children:
            _x11.XFree(children)
        return result

    def _text_property(self, window, atom_name):
        atom = _x11.XInternAtom(self.dpy, atom_name.encode(), 0)
        kind, size, count, after = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_ulong(), ctypes.c_ulong()
        data = ctypes.c_void_p()
        if _x11.XGetWindowProperty(self.dpy, window, atom, 0, 1024, 0, 0, ctypes.byref(kind), ctypes.byref(size),
                                   ctypes.byref(count), ctypes.byref(after), ctypes.byref(data)) != 0:
            return ""
        if not data.value:
            return ""
        text = ctypes.string_at(data.value, count.value).decode("utf-8", "replace") if size.value == 8 else ""
        _x11.XFree(data)
        return text

    def name_of(self, window):
        """The window's name (the EWMH name in UTF-8, else the ICCCM one)."""
        return self._text_property(window, "_NET_WM_NAME") or self._text_property(window, "WM_NAME")

    def attributes(self, window):
        attributes = XWindowAttributes()
        if not _x11.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return None
        return attributes

    def geometry(self, window):
        """The window's rectangle in screen coordinates, or None when it is gone."""
        attributes = self.attributes(window)
        if attributes is None:
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), Window()
        _x11.XTranslateCoordinates(self.dpy, window, self.root, 0, 0, ctypes.byref(x), ctypes.byref(y),
                                   ctypes.byref(child))
        return Rect(x.value, y.value, attributes.width, attributes.height)

    def is_viewable(self, window):
        attributes = self.attributes(window)
        return attributes is not None and attributes.map_state == IS_VIEWABLE

    def walk(self, window=None):
        """Every window under one (the root by default), parents before children."""
        window = self.root if window is None else window
        stack = [window]
        while stack:
            current = stack.pop()
            yield current
            stack.extend(reversed(self.children(current)))

    def find_named(self, text):
        """The first viewable window whose name holds text."""
        for window in self.walk():
            if window != self.root and text in self.name_of(window) and self.is_viewable(window):
                return window
        return None

    def temporary_windows(self):
        """The viewable top-level windows that the window manager leaves alone (menus, tooltips)."""
        result = []
        for window in self.children(self.root):
            attributes = self.attributes(window)
            if attributes is not None and attributes.map_state == IS_VIEWABLE and attributes.override_redirect:
                result.append(window)
        return result

    def largest_descendant(self, window):
        """The viewable descendant of a window with the largest area (the plug-in's own window)."""
        best, best_area = None, 0
        for child in self.walk(window):
            if child == window or not self.is_viewable(child):
                continue
            rect = self.geometry(child)
            if rect and rect.w * rect.h > best_area:
                best, best_area = child, rect.w * rect.h
        return best

    # -- pictures --

    def picture(self):
        image = _x11.XGetImage(self.dpy, self.root, 0, 0, self.width, self.height, 0xffffffff, 2)
        if not image:
            raise RuntimeError("the screen cannot be read")
        im = image.contents
        if im.bits_per_pixel != 32:
            raise RuntimeError("the screen has %d bits per pixel; 32 expected" % im.bits_per_pixel)
        row = im.width * 4
        raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
        if im.bytes_per_line != row:
            raw = b"".join(raw[y * im.bytes_per_line:y * im.bytes_per_line + row] for y in range(im.height))
        picture = Picture(im.width, im.height, raw)
        _x11.XFree(im.data)
        _x11.XFree(image)
        return picture

    # -- the user's mouse and keyboard --

    def _flush(self):
        _x11.XSync(self.dpy, 0)

    def move(self, x, y):
        _xtst.XTestFakeMotionEvent(self.dpy, -1, int(x), int(y), 0)
        self._flush()

    def button(self, down, button=1):
        _xtst.XTestFakeButtonEvent(self.dpy, button, 1 if down else 0, 0)
        self._flush()

    def keycode(self, keysym_name):
        symbol = _x11.XStringToKeysym(keysym_name.encode())
        if symbol == 0:
            raise RuntimeError("no key symbol named %r" % keysym_name)
        code = _x11.XKeysymToKeycode(self.dpy, symbol)
        if code == 0:
            raise RuntimeError("the keyboard has no key for %r" % keysym_name)
        shift = _x11.XKeycodeToKeysym(self.dpy, code, 0) != symbol and _x11.XKeycodeToKeysym(self.dpy, code, 1) == symbol
        return code, shift

    def key(self, down, code):
        _xtst.XTestFakeKeyEvent(self.dpy, code, 1 if down else 0, 0)
        self._flush()


# Key symbol names of characters that are not their own name.
_CHARACTER_KEYS = {" ": "space", "-": "minus", ".": "period", ",": "comma", "_": "underscore", "/": "slash",
                   "'": "apostrophe", "+": "plus", "=": "equal", "%": "percent", "&": "ampersand",
                   "(": "parenleft", ")": "parenright", "!": "exclam", "?": "question", ":": "colon"}


class Desk:
    """An X server with a window manager, and the user's hands on it."""

    def __init__(self, opengl, out_dir, width=1600, height=1200, window_manager="evilwm"):
        self.out_dir = out_dir
        self.opengl = opengl
        os.makedirs(out_dir, exist_ok=True)
        read_fd, write_fd = os.pipe()
        glx = "+extension" if opengl else "-extension"
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (width, height), glx, "GLX",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        deadline = time.time() + 30
        with os.fdopen(read_fd, "rb") as reader:
            while not number.endswith(b"\n") and time.time() < deadline:
                chunk = reader.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.server.kill()
            raise RuntimeError("Xvfb did not start")
        self.display_name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.display_name)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.x = Display(self.display_name)
        self.wm = None
        if window_manager:
            if not shutil.which(window_manager):
                raise RuntimeError("the window manager %s is not installed (scripts/setup.sh installs it)" % window_manager)
            self.wm = subprocess.Popen([window_manager], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        # The pointer rests in a corner, where new windows do not open.
        self.x.move(width - 2, height - 2)

    def close(self):
        self.x.close()
        for process in (self.wm, self.server):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()

    # -- hands --

    def move(self, x, y, settle=0.05):
        self.x.move(x, y)
        time.sleep(settle)

    def click(self, x, y, settle=0.4):
        self.move(x + 1, y + 1)
        self.move(x, y, 0.15)
        self.x.button(True)
        time.sleep(0.08)
        self.x.button(False)
        time.sleep(settle)

    def drag(self, x0, y0, x1, y1, steps=24, settle=0.6):
        self.move(x0 + 1, y0 + 1)
        self.move(x0, y0, 0.15)
        self.x.button(True)
        time.sleep(0.1)
        for step in range(1, steps + 1):
            self.move(x0 + (x1 - x0) * step / steps, y0 + (y1 - y0) * step / steps, 0.03)
        time.sleep(0.1)
        self.x.button(False)
        time.sleep(settle)

    def press(self, *names, settle=0.25):
        """A chord of keys by their X names ("Control_L", "a", "Return"), let go in the other order."""
        pressed = []
        for name in names:
            code, shift = self.x.keycode(name)
            if shift:
                shift_code, _ = self.x.keycode("Shift_L")
                if shift_code not in pressed:
                    pressed.append(shift_code)
            pressed.append(code)
        for code in pressed:
            self.x.key(True, code)
            time.sleep(0.02)
        for code in reversed(pressed):
            self.x.key(False, code)
            time.sleep(0.02)
        time.sleep(settle)

    def type(self, text, settle=0.4):
        for character in text:
            self.press(_CHARACTER_KEYS.get(character, character), settle=0.06)
        time.sleep(settle)

    # -- eyes --

    def picture(self, name=None):
        picture = self.x.picture()
        if name:
            picture.write_png(os.path.join(self.out_dir, name + ".png"))
        return picture


class HostProcess:
    """A host program with the editor open in its window, driven by its standard input's commands
    (open, close, quit) and telling its editor's sizes on its standard output."""

    def __init__(self, desk, command, window_name, env, log_path):
        self.desk = desk
        self.window_name = window_name
        self.lines = queue.Queue()
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(command, env=dict(env, DISPLAY=desk.display_name), stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.log, text=True, bufsize=1)
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.log.write(line)
            self.log.flush()
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def expect(self, prefix, timeout=60):
        """The next line of the host that starts with "session: " + prefix (earlier ones are passed)."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                line = self.lines.get(timeout=max(deadline - time.time(), 0.01))
            except queue.Empty:
                break
            if line is None:
                raise RuntimeError("the host ended (exit %s) before it said %r" % (self.process.poll(), prefix))
            if line.startswith("session: " + prefix):
                return line[len("session: "):]
        raise RuntimeError("the host did not say %r within %d s" % (prefix, timeout))

    def said(self):
        """The lines said since the last look."""
        result = []
        while True:
            try:
                line = self.lines.get_nowait()
            except queue.Empty:
                return result
            if line is None:
                return result
            result.append(line)

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()

    def window(self, timeout=30):
        """The host's window around the editor, once it shows."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            window = self.desk.x.find_named(self.window_name)
            if window:
                return window
            time.sleep(0.2)
        raise RuntimeError("no window named %r showed" % self.window_name)

    def quit(self, timeout=30):
        if self.process.poll() is None:
            try:
                self.command("quit")
                self.process.stdin.close()
            except (BrokenPipeError, OSError):
                pass
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()
        return self.process.returncode
