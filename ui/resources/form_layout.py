#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes the Win32 window's layout table from the Designer form.

Form1.ui stays the one source of the window's layout: this script turns it
into a C++ header with the caption, font, client size, position and every
control's pixel rectangle (at 96 DPI), text, tab stop, read-only flag and
whether it sizes itself to its text from its top-left corner (autoSize).
    python3 form_layout.py Form1.ui form1_layout.h
"""
import sys
import xml.etree.ElementTree as ET

# Qt widget class -> Win32 window class.
WINDOW_CLASSES = {"QLineEdit": "EDIT", "QPushButton": "BUTTON", "QLabel": "STATIC"}
FIRST_ID = 101


def wide_literal(text):
    """A C++ wide string literal; non-ASCII as \\x escapes so the header is ASCII."""
    out = []
    for ch in text:
        if ch in '\\"':
            out.append("\\" + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            out.append('\\x%04X""' % ord(ch))  # "" ends the escape before the next character
    return 'L"' + "".join(out) + '"'


def prop(widget, name):
    for p in widget.findall("property"):
        if p.get("name") == name:
            return p
    return None


def rect(widget):
    r = prop(widget, "geometry").find("rect")
    return [int(r.find(k).text) for k in ("x", "y", "width", "height")]


def text_of(widget, name):
    p = prop(widget, name)
    if p is None:
        return ""
    s = p.find("string")
    return s.text or "" if s is not None else ""


def main(source, target):
    root = ET.parse(source).getroot()
    form = root.find("widget")
    _, _, width, height = rect(form)
    point = prop(form, "designedPosition").find("point")
    left, top = int(point.find("x").text), int(point.find("y").text)
    font = prop(form, "font").find("font")
    family, points = font.find("family").text, int(font.find("pointsize").text)

    widgets = form.findall("widget")
    tab_order = [t.text for t in root.find("tabstops").findall("tabstop")]
    ids = {w.get("name"): FIRST_ID + i for i, w in enumerate(widgets)}
    by_name = {w.get("name"): w for w in widgets}
    # Created in tab order, since creation order is the tab order; the rest after.
    ordered = [by_name[n] for n in tab_order] + [w for w in widgets if w.get("name") not in tab_order]

    lines = [
        "// Generated from Form1.ui by ui/resources/form_layout.py at build time; do not edit.",
        "#pragma once",
        "",
        "namespace form1_layout {",
        "",
        "struct Control {",
        "  int id;",
        "  const wchar_t* name;",
        "  const wchar_t* windowClass;",
        "  const wchar_t* text;",
        "  int left, top, width, height;  // pixels in the client area at 96 DPI",
        "  bool tabStop;",
        "  bool readOnly;",
        "  bool autoSize;  // width and height follow the text, from left, top",
        "};",
        "",
        "inline constexpr const wchar_t* kCaption = %s;" % wide_literal(text_of(form, "windowTitle")),
        "inline constexpr int kLeft = %d, kTop = %d;" % (left, top),
        "inline constexpr int kClientWidth = %d, kClientHeight = %d;" % (width, height),
        "inline constexpr const wchar_t* kFontFamily = %s;" % wide_literal(family),
        "inline constexpr int kFontPoints = %d;" % points,
        "",
    ]
    for w in widgets:
        lines.append("inline constexpr int k%sId = %d;" % (w.get("name"), ids[w.get("name")]))
    lines += ["", "// In creation order, which is the tab order.", "inline constexpr Control kControls[] = {"]
    for w in ordered:
        name, cls = w.get("name"), w.get("class")
        if cls not in WINDOW_CLASSES:
            sys.exit("form_layout.py: no Win32 class for %s (%s)" % (name, cls))
        x, y, cx, cy = rect(w)
        read_only = prop(w, "readOnly")
        read_only = read_only is not None and read_only.find("bool").text == "true"
        auto_size = prop(w, "autoSize")
        auto_size = auto_size is not None and auto_size.find("bool").text == "true"
        lines.append("    {%d, %s, L\"%s\", %s, %d, %d, %d, %d, %s, %s, %s}," % (
            ids[name], wide_literal(name), WINDOW_CLASSES[cls], wide_literal(text_of(w, "text")),
            x, y, cx, cy, "true" if name in tab_order else "false", "true" if read_only else "false",
            "true" if auto_size else "false"))
    lines += ["};", "", "}  // namespace form1_layout", ""]
    with open(target, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
