#!/usr/bin/env python3
"""Writes src/app/Unit1.ui, the main window's stored description, from the table below.

The .ui file is the one place the composition lives; this script only saves typing XML by hand
and is kept so the file can be regenerated after an edit of the table."""
import sys
from xml.sax.saxutils import escape

HELP = [
    "                   Quorvantel  ",
    "",
    " The Multi-renaming tool for changing ",
    " file names.",
    " Renames all or just defined files in a ",
    " folder. Limitation 999 files. ",
    "",
    " 1. Select the file.",
    " 2. Set the Select Option (All Files or  ",
    "     just a particular extention). ",
    " 3. Type New Name (Files will be ",
    "     renamed: alias + index in ",
    "     ascending order).",
    " 4. Set the Save Option (Rename ",
    "     Only or Copying to the Destination ",
    "     Folder).",
    " 5. Change Initial Index if required.",
    " 6. Apply Changes.",
    "",
    " Expel From The List button- expells ",
    " the selected file from the source list.",
    "",
    " Made by Velm                   v 1.1.3.4   ",
    "   ",
    " (velm@example.org)",
    "",
]
assert len(HELP) == 26

# name, class, (l, t, w, h), props; children nested. Props: ("std", name, kind, value) for Qt
# properties, ("design", name, kind, value) for the design values the platform's controls declare
# (the generated code calls their setters as it does Qt's). A caption's "buddy" and the
# "accessibleName"s are what a screen reader announces for a control.
def W(name, cls, rect, props=(), children=()):
    return (name, cls, rect, list(props), list(children))

def font(h, bold=False):
    return [("design", "fontHeight", "number", h), ("design", "fontBold", "bool", bold)]

def std(name, kind, value):
    return ("std", name, kind, value)

def design(name, kind, value):
    return ("design", name, kind, value)

tree = [
    W("Label2", "TLabel", (376, 335, 217, 16), font(-13) + [design("autoSize", "bool", False), std("text", "string", "")]),
    W("Label3", "TLabel", (8, 64, 74, 13), font(-11) + [std("text", "string", "Files to rename:"), design("autoSize", "bool", True),
        std("buddy", "cstring", "FileListBox1")]),
    W("Label4", "TLabel", (192, 64, 80, 13), font(-11) + [std("text", "string", "Destination Files:"), design("autoSize", "bool", True),
        std("buddy", "cstring", "FileListBox2")]),
    W("Edit1", "TEdit", (168, 0, 265, 25), font(-13) + [
        std("text", "string", "Type New Name"), design("color", "string", "clSilver"),
        std("toolTip", "string", "Insert New Name"), std("accessibleName", "string", "Insert New Name"),
        std("minimumSize", "size", (0, 25)), std("maximumSize", "size", (16777215, 25)),
        design("autoSelect", "bool", True)]),
    W("Edit2", "TEdit", (8, 40, 441, 17), font(-11, True) + [
        std("text", "string", ""), std("readOnly", "bool", True), std("frame", "bool", False),
        design("color", "string", "clBtnFace")]),
    W("Button2", "TButton", (472, 0, 130, 25), font(-13) + [
        std("text", "string", "&Apply Changes"), std("minimumSize", "size", (100, 25))]),
    W("Button1", "TButton", (0, 0, 130, 25), font(-13) + [
        std("text", "string", "&Select File"), std("minimumSize", "size", (100, 25))]),
    W("FileListBox1", "TFileListBox", (8, 80, 169, 235), font(-11) + [
        design("color", "string", "clBtnFace"), design("itemHeight", "number", 13),
        design("designMask", "string", "."), design("multiSelect", "bool", True),
        std("accessibleName", "string", "Files to rename:")]),
    W("GroupBox1", "TGroupBox", (376, 80, 220, 100), font(-13, True) + [
        std("title", "string", "  Select Options  "), std("minimumSize", "size", (220, 100))], [
        W("Label1", "TLabel", (16, 20, 31, 13), font(-11, True) + [std("text", "string", "Files:"), design("autoSize", "bool", True)]),
        W("Select1", "TCheckBox", (16, 40, 177, 17), font(-11) + [
            std("text", "string", "Only Selected Extension"), std("checked", "bool", True)]),
        W("Select_all", "TCheckBox", (16, 72, 97, 17), font(-11) + [
            std("text", "string", "Select All Files"), std("checked", "bool", False)]),
    ]),
    W("GroupBox2", "TGroupBox", (376, 208, 220, 113), font(-13, True) + [
        std("title", "string", "  Save Options  "), std("minimumSize", "size", (220, 100))], [
        W("Save_ren", "TCheckBox", (17, 24, 145, 17), font(-11) + [
            std("text", "string", "Rename Files Only"), std("checked", "bool", True),
            std("toolTip", "string", "Renames selected Files")]),
        W("Save_new_F", "TCheckBox", (17, 56, 184, 17), font(-11) + [
            std("text", "string", "Copy to Another Folder && Rename"), std("checked", "bool", False),
            std("toolTip", "string", "Copies of renamed Files are stored in selected folder")]),
        W("Button3", "TButton", (136, 80, 75, 25), font(-11) + [
            std("text", "string", "&Destination"), std("toolTip", "string", "Destination Folder")]),
    ]),
    W("BitBtn1", "TBitBtn", (552, 35, 41, 40), [
        std("toolTip", "string", "Help"), std("accessibleName", "string", "Help"),
        design("glyph", "string", ":/res/help.xpm"),
        design("numGlyphs", "number", 3)]),
    W("FileListBox2", "TFileListBox", (192, 80, 169, 273), font(-11) + [
        design("color", "string", "clBtnFace"), design("itemHeight", "number", 13),
        design("designMask", "string", "*.*"), design("multiSelect", "bool", False),
        std("accessibleName", "string", "Destination Files:")]),
    W("BitBtn2", "TBitBtn", (16, 328, 153, 25), font(-11) + [
        std("text", "string", "Expel From the List"),
        std("toolTip", "string", "Deletes selected file form the source list"),
        design("glyph", "string", ":/res/expel.xpm"), design("numGlyphs", "number", 2)]),
    W("GroupBox3", "TGroupBox", (472, 30, 73, 45), font(-11) + [
        std("title", "string", " Initial Index  ")], [
        W("InitIndex", "TEdit", (39, 20, 33, 25), font(-13, True) + [
            std("text", "string", "001"), design("color", "string", "clSilver"), std("maxLength", "number", 3),
            design("autoSelect", "bool", False),
            std("minimumSize", "size", (0, 25)), std("maximumSize", "size", (16777215, 25)),
            std("toolTip", "string", "Value of the first index used during renaming"),
            std("accessibleName", "string", "Initial Index")]),
    ]),
    W("Memo1", "TMemo", (192, 32, 178, 329), font(-11) + [
        std("plainText", "string", "\n".join(HELP)), design("color", "string", "clBtnFace"),
        design("textColor", "string", "clMenuText"), design("hidden", "bool", True)]),
]

TAB_ORDER = ["Edit1", "Edit2", "Button2", "Button1", "FileListBox1", "Select1", "Select_all",
             "Save_ren", "Save_new_F", "Button3", "BitBtn1", "Memo1", "FileListBox2", "BitBtn2",
             "InitIndex"]

CUSTOM = [("TFormClient", "QWidget", "forms.h"), ("TLabel", "QLabel", "stdctrls.h"), ("TEdit", "QLineEdit", "stdctrls.h"),
          ("TButton", "QPushButton", "stdctrls.h"), ("TCheckBox", "QCheckBox", "stdctrls.h"),
          ("TGroupBox", "QGroupBox", "stdctrls.h"), ("TMemo", "QPlainTextEdit", "stdctrls.h"),
          ("TBitBtn", "QPushButton", "buttons.h"), ("TFileListBox", "QListView", "filectrl.h")]

def value_xml(kind, v):
    if kind == "string":
        return '<string notr="true">%s</string>' % escape(v)
    if kind == "cstring":
        return "<cstring>%s</cstring>" % escape(v)
    if kind == "bool":
        return "<bool>%s</bool>" % ("true" if v else "false")
    if kind == "number":
        return "<number>%d</number>" % v
    if kind == "size":
        return "<size><width>%d</width><height>%d</height></size>" % v
    raise ValueError(kind)

def emit(w, indent, out):
    name, cls, (l, t, wd, h), props, children = w
    pad = " " * indent
    out.append('%s<widget class="%s" name="%s">' % (pad, cls, name))
    out.append('%s <property name="geometry"><rect><x>%d</x><y>%d</y><width>%d</width><height>%d</height></rect></property>' % (pad, l, t, wd, h))
    for _, pname, kind, v in props:
        out.append('%s <property name="%s">%s</property>' % (pad, pname, value_xml(kind, v)))
    for c in children:
        emit(c, indent + 1, out)
    out.append("%s</widget>" % pad)

out = ['<?xml version="1.0" encoding="UTF-8"?>',
       "<!-- The main window's stored description. Regenerate with tools/make_unit1_ui.py. -->",
       '<ui version="4.0">', " <class>TMainForm</class>",
       ' <widget class="TFormClient" name="TMainForm">',
       '  <property name="formCaption"><string notr="true">Quorvantel</string></property>',
       '  <property name="formBounds"><rect><x>354</x><y>179</y><width>611</width><height>390</height></rect></property>',
       '  <property name="formMinSize"><size><width>610</width><height>390</height></size></property>',
       '  <property name="autoScroll"><bool>true</bool></property>',
       '  <property name="color"><string notr="true">clBtnFace</string></property>']
for w in tree:
    emit(w, 2, out)
out.append(" </widget>")
out.append(" <customwidgets>")
for cls, base, header in CUSTOM:
    out.append("  <customwidget><class>%s</class><extends>%s</extends><header>%s</header></customwidget>" % (cls, base, header))
out.append(" </customwidgets>")
out.append(" <tabstops>")
for n in TAB_ORDER:
    out.append("  <tabstop>%s</tabstop>" % n)
out.append(" </tabstops>")
out.append(" <resources/>")
out.append(" <connections/>")
out.append("</ui>")
open(sys.argv[1] if len(sys.argv) > 1 else "src/app/Unit1.ui", "w").write("\n".join(out) + "\n")
