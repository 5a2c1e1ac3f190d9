#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""The MSI's installer window, as Windows Installer tables (wixl has no UI
elements): welcome, licence, install folder (with the PATH feature's
checkbox), progress and finish pages, the pages for a cancelled or failed
setup, and Repair / Remove for an installed copy. The layout follows
WixUI_InstallDir's (370 x 270 installer units). Writes one .idt file per
table into OUT_DIR for msibuild -i, and ui.sql: the rows added to tables
wixl made.
   msi_ui.py VERSION LICENSE OUT_DIR"""
import os
import sys

W, H = 370, 270
# Visible | Modal; the progress page is modeless.
MODAL, MODELESS = 3, 1
# Control attributes: Visible 1, Enabled 2, Sunken 4.
ON, OFF, SUNKEN = 3, 1, 7

TABLES = {
    "Dialog": (["Dialog", "HCentering", "VCentering", "Width", "Height", "Attributes", "Title",
                "Control_First", "Control_Default", "Control_Cancel"],
               ["s72", "i2", "i2", "i2", "i2", "I4", "L128", "s50", "S50", "S50"], ["Dialog"]),
    "Control": (["Dialog_", "Control", "Type", "X", "Y", "Width", "Height", "Attributes", "Property", "Text",
                 "Control_Next", "Help"],
                ["s72", "s50", "s20", "i2", "i2", "i2", "i2", "I4", "S72", "L0", "S50", "L50"],
                ["Dialog_", "Control"]),
    "ControlEvent": (["Dialog_", "Control_", "Event", "Argument", "Condition", "Ordering"],
                     ["s72", "s50", "s50", "s255", "S255", "I2"],
                     ["Dialog_", "Control_", "Event", "Argument", "Condition"]),
    "ControlCondition": (["Dialog_", "Control_", "Action", "Condition"], ["s72", "s50", "s50", "s255"],
                         ["Dialog_", "Control_", "Action", "Condition"]),
    "EventMapping": (["Dialog_", "Control_", "Event", "Attribute"], ["s72", "s50", "s50", "s50"],
                     ["Dialog_", "Control_", "Event"]),
    "TextStyle": (["TextStyle", "FaceName", "Size", "Color", "StyleBits"], ["s72", "s32", "i2", "I4", "I2"],
                  ["TextStyle"]),
    "CheckBox": (["Property", "Value"], ["s72", "S64"], ["Property"]),
}


def rtf(text):
    """Plain text as the RTF a ScrollableText control shows, on one line."""
    body = text.replace("\\", "\\\\").replace("{", "\\{").replace("}", "\\}")
    paragraphs = [" ".join(p.split()) for p in body.split("\n\n")]
    return ("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Tahoma;}}\\f0\\fs16 "
            + "\\par\\par ".join(paragraphs) + "\\par}")


def build(version, licence):
    dialogs, controls, events, conditions, mappings = [], [], [], [], []

    def dialog(name, title, controls_, first, default, cancel, attributes=MODAL):
        dialogs.append([name, 50, 50, W, H, attributes, title, first, default, cancel])
        tab = [c for c in controls_ if c[-1]]
        for i, c in enumerate(controls_):
            cname, ctype, x, y, w, h, attr, prop, text, focusable = c
            nxt = ""
            if focusable:
                j = tab.index(c)
                nxt = tab[(j + 1) % len(tab)][0] if len(tab) > 1 else ""
            controls.append([name, cname, ctype, x, y, w, h, attr, prop, text, nxt, ""])

    def frame(title, description, back, next_, cancel, next_text="&Next >", back_on=True, cancel_on=True):
        """The parts every page has: heading, text, the line above the buttons, the buttons."""
        return [
            ("Title", "Text", 20, 20, 330, 30, 0x30003, "", "{\\XdTitle}" + title, False),
            ("Description", "Text", 20, 60, 330, 40, 0x30003, "", description, False),
            ("BottomLine", "Line", 0, 234, W, 0, 1, "", "", False),
            (back, "PushButton", 180, 243, 56, 17, ON if back_on else OFF, "", "< &Back", True),
            (next_, "PushButton", 236, 243, 56, 17, ON, "", next_text, True),
            (cancel, "PushButton", 304, 243, 56, 17, ON if cancel_on else OFF, "", "Cancel", True),
        ]

    product = f"xordecode {version}"
    # Welcome.
    dialog("WelcomeDlg", f"{product} Setup",
           frame(f"Welcome to the {product} Setup",
                 "Setup installs xordecode, which decodes a file by XOR with a one-byte key, and its "
                 "command-line tool. Click Next to continue or Cancel to exit Setup.",
                 "Back", "Next", "Cancel", back_on=False),
           "Next", "Next", "Cancel")
    events += [["WelcomeDlg", "Next", "NewDialog", "LicenseDlg", "1", 1],
               ["WelcomeDlg", "Cancel", "EndDialog", "Exit", "1", 1]]

    # The licence, accepted before going on.
    dialog("LicenseDlg", f"{product} Setup",
           [("Title", "Text", 20, 10, 330, 20, 0x30003, "", "{\\XdTitle}License Agreement", False),
            ("LicenseText", "ScrollableText", 20, 36, 330, 150, SUNKEN, "", rtf(licence), True),
            ("Accept", "CheckBox", 20, 196, 330, 18, ON, "LicenseAccepted",
             "I &accept the terms in the License Agreement", True),
            ("BottomLine", "Line", 0, 234, W, 0, 1, "", "", False),
            ("Back", "PushButton", 180, 243, 56, 17, ON, "", "< &Back", True),
            ("Next", "PushButton", 236, 243, 56, 17, ON, "", "&Next >", True),
            ("Cancel", "PushButton", 304, 243, 56, 17, ON, "", "Cancel", True)],
           "Accept", "Next", "Cancel")
    conditions += [["LicenseDlg", "Next", "Disable", "LicenseAccepted <> \"1\""],
                   ["LicenseDlg", "Next", "Enable", "LicenseAccepted = \"1\""]]
    events += [["LicenseDlg", "Back", "NewDialog", "WelcomeDlg", "1", 1],
               ["LicenseDlg", "Next", "NewDialog", "InstallDirDlg", "LicenseAccepted = \"1\"", 1],
               ["LicenseDlg", "Cancel", "EndDialog", "Exit", "1", 1]]

    # The folder, and whether the command-line tool goes on PATH.
    dialog("InstallDirDlg", f"{product} Setup",
           [("Title", "Text", 20, 10, 330, 20, 0x30003, "", "{\\XdTitle}Destination Folder", False),
            ("Description", "Text", 20, 40, 330, 20, 0x30003, "", "Install xordecode to:", False),
            ("Folder", "PathEdit", 20, 60, 330, 18, ON, "INSTALLDIR", "", True),
            ("AddToPath", "CheckBox", 20, 96, 330, 18, ON, "ADDTOPATH", "Add the command-line tool to &PATH", True),
            ("PathNote", "Text", 34, 116, 316, 30, 0x30003, "",
             "xordecode-cli then runs from any new Command Prompt or PowerShell window.", False),
            ("BottomLine", "Line", 0, 234, W, 0, 1, "", "", False),
            ("Back", "PushButton", 180, 243, 56, 17, ON, "", "< &Back", True),
            ("Next", "PushButton", 236, 243, 56, 17, ON, "", "&Install", True),
            ("Cancel", "PushButton", 304, 243, 56, 17, ON, "", "Cancel", True)],
           "Folder", "Next", "Cancel")
    events += [["InstallDirDlg", "Back", "NewDialog", "LicenseDlg", "1", 1],
               ["InstallDirDlg", "Next", "SetTargetPath", "INSTALLDIR", "1", 1],
               ["InstallDirDlg", "Next", "Remove", "CliPath", "ADDTOPATH <> \"1\"", 2],
               ["InstallDirDlg", "Next", "AddLocal", "CliPath", "ADDTOPATH = \"1\"", 3],
               ["InstallDirDlg", "Next", "EndDialog", "Return", "1", 4],
               ["InstallDirDlg", "Cancel", "EndDialog", "Exit", "1", 1]]

    # Progress, while the files are copied.
    dialog("ProgressDlg", f"{product} Setup",
           [("Title", "Text", 20, 20, 330, 30, 0x30003, "", f"{{\\XdTitle}}Installing {product}", False),
            ("Description", "Text", 20, 60, 330, 20, 0x30003, "", "Please wait while Setup installs xordecode.",
             False),
            ("ActionText", "Text", 20, 100, 330, 17, 0x30003, "", "", False),
            ("Progress", "ProgressBar", 20, 120, 330, 12, 0x10001, "", "Progress done", False),
            ("BottomLine", "Line", 0, 234, W, 0, 1, "", "", False),
            ("Back", "PushButton", 180, 243, 56, 17, OFF, "", "< &Back", True),
            ("Next", "PushButton", 236, 243, 56, 17, OFF, "", "&Next >", True),
            ("Cancel", "PushButton", 304, 243, 56, 17, ON, "", "Cancel", True)],
           "Cancel", "Cancel", "Cancel", attributes=MODELESS)
    mappings += [["ProgressDlg", "ActionText", "ActionText", "Text"],
                 ["ProgressDlg", "Progress", "SetProgress", "Progress"]]
    events += [["ProgressDlg", "Cancel", "EndDialog", "Exit", "1", 1]]

    # The end: done (installed, repaired or removed: a text for each, shown
    # by condition), cancelled, failed.
    dialog("ExitDialog", f"{product} Setup",
           [c for c in frame(f"Completed the {product} Setup", "", "Back", "Finish", "Cancel", next_text="&Finish",
                             back_on=False, cancel_on=False) if c[0] != "Description"]
           + [("Installed", "Text", 20, 60, 330, 40, 0x30002, "",
               "xordecode is installed: find it in the Start menu. Click Finish to exit Setup.", False),
              ("Repaired", "Text", 20, 60, 330, 40, 0x30002, "",
               "xordecode is repaired. Click Finish to exit Setup.", False),
              ("Removed", "Text", 20, 60, 330, 40, 0x30002, "",
               "xordecode is removed from this computer. Click Finish to exit Setup.", False)],
           "Finish", "Finish", "Finish")
    conditions += [["ExitDialog", "Installed", "Show", "NOT Installed"],
                   ["ExitDialog", "Repaired", "Show", "Installed AND REMOVE <> \"ALL\""],
                   ["ExitDialog", "Removed", "Show", "Installed AND REMOVE = \"ALL\""]]
    events.append(["ExitDialog", "Finish", "EndDialog", "Return", "1", 1])
    for name, title, text, result in [
            ("UserExit", f"{product} Setup was interrupted",
             "Nothing was changed. Run Setup again to install xordecode. Click Finish to exit Setup.", "Exit"),
            ("FatalError", f"{product} Setup ended prematurely",
             "Setup ended because of an error. Nothing was changed. Click Finish to exit Setup.", "Exit")]:
        dialog(name, f"{product} Setup",
               frame(title, text, "Back", "Finish", "Cancel", next_text="&Finish", back_on=False, cancel_on=False),
               "Finish", "Finish", "Finish")
        events.append([name, "Finish", "EndDialog", result, "1", 1])

    # An installed copy: repair or remove it.
    dialog("MaintenanceDlg", f"{product} Setup",
           [("Title", "Text", 20, 20, 330, 30, 0x30003, "", "{\\XdTitle}Repair or remove xordecode", False),
            ("Description", "Text", 20, 60, 330, 30, 0x30003, "",
             "Repair puts back missing or damaged files. Remove uninstalls xordecode.", False),
            ("Repair", "PushButton", 40, 110, 80, 17, ON, "", "&Repair", True),
            ("Remove", "PushButton", 40, 140, 80, 17, ON, "", "Re&move", True),
            ("BottomLine", "Line", 0, 234, W, 0, 1, "", "", False),
            ("Cancel", "PushButton", 304, 243, 56, 17, ON, "", "Cancel", True)],
           "Repair", "Repair", "Cancel")
    # The page comes before CostFinalize, which turns these properties (as
    # msiexec /f and /x set them) into the features' states.
    events += [["MaintenanceDlg", "Repair", "[REINSTALLMODE]", "ecmus", "1", 1],
               ["MaintenanceDlg", "Repair", "[REINSTALL]", "ALL", "1", 2],
               ["MaintenanceDlg", "Repair", "EndDialog", "Return", "1", 3],
               ["MaintenanceDlg", "Remove", "[REMOVE]", "ALL", "1", 1],
               ["MaintenanceDlg", "Remove", "EndDialog", "Return", "1", 2],
               ["MaintenanceDlg", "Cancel", "EndDialog", "Exit", "1", 1]]

    return {
        "Dialog": dialogs, "Control": controls, "ControlEvent": events, "ControlCondition": conditions,
        "EventMapping": mappings,
        "TextStyle": [["XdDefault", "Tahoma", 8, "", ""], ["XdTitle", "Tahoma", 12, "", 1]],
        "CheckBox": [["LicenseAccepted", "1"], ["ADDTOPATH", "1"]],
    }


# Rows added to the tables wixl made: the pages in the UI sequence (only
# when the installer shows its window: /qn runs none of them), the font.
SQL = [
    "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('WelcomeDlg', 'NOT Installed', 1230)",
    "INSERT INTO InstallUISequence (Action, Condition, Sequence) VALUES ('MaintenanceDlg', 'Installed AND NOT RESUME AND NOT Preselected', 950)",
    "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ProgressDlg', 1280)",
    "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('ExitDialog', -1)",
    "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('UserExit', -2)",
    "INSERT INTO InstallUISequence (Action, Sequence) VALUES ('FatalError', -3)",
    "INSERT INTO Property (Property, Value) VALUES ('DefaultUIFont', 'XdDefault')",
    "INSERT INTO Property (Property, Value) VALUES ('ADDTOPATH', '1')",
]


def main():
    version, licence_file, out = sys.argv[1], sys.argv[2], sys.argv[3]
    with open(licence_file, encoding="utf-8") as f:
        licence = f.read()
    os.makedirs(out, exist_ok=True)
    for table, rows in build(version, licence).items():
        columns, types, keys = TABLES[table]
        with open(os.path.join(out, f"{table}.idt"), "w", encoding="utf-8", newline="\n") as f:
            f.write("\t".join(columns) + "\n" + "\t".join(types) + "\n" + "\t".join([table] + keys) + "\n")
            for row in rows:
                f.write("\t".join("" if v is None else str(v) for v in row) + "\n")
    with open(os.path.join(out, "ui.sql"), "w", encoding="utf-8") as f:
        f.write("\n".join(SQL) + "\n")


if __name__ == "__main__":
    main()
