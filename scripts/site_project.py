#!/usr/bin/env python3
"""The simulated site's project server content and setting (scripts/run.sh).

    site_project.py --server-root DIR     a project "Sample" in DIR/Sample, as the project
                                          server holds one: its panel file "_prj.qcp" (the IP
                                          switcher template of res/ with one controller,
                                          "Main"), the controller's panel "Main.qcp" (the
                                          template the HC4100 shows, the same file) and the
                                          system project "Sample.qsp"
    site_project.py --program-folder DIR  the panel project the program names at start,
                                          "NewProject" in DIR: "NewProject.qsp", its panel file
                                          "NewProject_prj.qcp" (as above) and its resource
                                          folder "NewProject_res/", where the transfer console
                                          keeps its log; files already there are kept
    site_project.py --ini FILE --address URL
                                          sets [ProjectServer] address=URL in FILE, keeping the
                                          rest of the file as it is (made when missing)

Everything is made from our own templates in res/."""
import argparse
import json
import os
import struct
import sys

RES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "res")


def archive_string(text):
    # A wide string as the system project stores it: FF FFFE, the length, UTF-16LE.
    out = b"\xff\xfe\xff"
    if len(text) < 0xFF:
        out += bytes([len(text)])
    else:
        out += b"\xff" + struct.pack("<H", len(text))
    return out + text.encode("utf-16-le")


def write(path, data):
    with open(path + ".part", "wb") as f:
        f.write(data)
    os.replace(path + ".part", path)


def project_panel(controller):
    with open(os.path.join(RES, "IP_Switcher.qcp"), encoding="utf-8") as f:
        panel = json.load(f)
    panel["controllers"] = [{"name": controller, "id": "1", "is_rem": 0}]
    return json.dumps(panel, indent=1).encode("utf-8")


def system_project(name):
    # The name, then the count of devices (none).
    return archive_string(name) + struct.pack("<I", 0)


def make_project(root, name="Sample", controller="Main"):
    folder = os.path.join(root, name)
    os.makedirs(folder, exist_ok=True)
    write(os.path.join(folder, "_prj.qcp"), project_panel(controller))
    with open(os.path.join(RES, "IP_Switcher.qcp"), "rb") as f:
        write(os.path.join(folder, controller + ".qcp"), f.read())
    write(os.path.join(folder, name + ".qsp"), system_project(name))


def make_local_project(folder, name="NewProject", controller="Main"):
    os.makedirs(os.path.join(folder, name + "_res"), exist_ok=True)
    for file, data in ((name + ".qsp", lambda: system_project(name)),
                       (name + "_prj.qcp", lambda: project_panel(controller))):
        if not os.path.exists(os.path.join(folder, file)):
            write(os.path.join(folder, file), data())


def set_address(ini, address):
    lines = []
    if os.path.exists(ini):
        with open(ini, encoding="latin-1") as f:
            lines = f.read().splitlines()
    section, done, out = None, False, []
    for line in lines:
        stripped = line.strip()
        if stripped.startswith("["):
            if section == "projectserver" and not done:
                out.append("address=" + address)
                done = True
            section = stripped.strip("[]").strip().lower()
        elif section == "projectserver" and stripped.split("=", 1)[0].strip().lower() == "address":
            if not done:
                out.append("address=" + address)
                done = True
            continue
        out.append(line)
    if not done:
        if section != "projectserver":
            out.append("[ProjectServer]")
        out.append("address=" + address)
    write(ini, ("\r\n".join(out) + "\r\n").encode("latin-1"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--server-root")
    parser.add_argument("--program-folder")
    parser.add_argument("--ini")
    parser.add_argument("--address")
    args = parser.parse_args()
    if args.server_root:
        make_project(args.server_root)
    if args.program_folder:
        make_local_project(args.program_folder)
    if args.ini:
        set_address(args.ini, args.address)
    return 0


if __name__ == "__main__":
    sys.exit(main())
