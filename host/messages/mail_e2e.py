#!/usr/bin/env python3
"""A caller who takes the board's mail away, over telnet with real ZMODEM.

Logs on, asks for the new-mail check and keeps its listing, reads what it
marked, packs the current area into the mail file and downloads it twice
with Debian's rz: archived (through KITEARC.BAT) and as it is. Then reads the
area from message 3, so the area's lastread is 3 when the call ends.
  mail_e2e.py PORT NAME PASSWORD DOWNLOAD_DIR LISTING_FILE
The new-mail listing (from the check's question to the next question) goes
to LISTING_FILE for the script to judge. Prints one line per step; exits
non-zero at the first thing that goes wrong.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "files"))
from transfer_e2e import log_off, log_on, to_menu  # noqa: E402


def download(c, archived, download_dir):
    c.type("d\r")
    c.expect("Do you wish to archive the file before downloading it (Y/N) ? ")
    c.type("y\r" if archived else "n\r")
    if archived:
        c.expect("Standby, Archiving mail.....")
    c.expect("Enter protocol letter")
    c.type("Z\r")
    c.receive(download_dir)


def main():
    port, name, password, download_dir, listing_file = sys.argv[1:6]
    c = log_on(int(port), name, password)
    # The logon screens up to the check (which comes before any menu).
    answers = {"Press any key": " ", "Bulletins: List": "q\r",
               "Do you want a listing of them ?": "n\r"}
    while True:
        t = c.expect(*answers, "Check for new mail (y/N) ? ")
        if t not in answers:
            break
        c.type(answers[t])
    c.type("y\r")
    start = c.seen
    c.expect("Read your new messages now (Y/N) ? ")
    with open(listing_file, "wb") as f:
        f.write(bytes(c.data[start:c.seen]))
    print("new-mail check listed and marked")

    c.type("y\r")
    c.expect("Hello Board Sysop,")
    c.expect("Next,Prev,Reply,Capt,UnMark,Quit ? ")
    c.type("q\r")
    to_menu(c)
    print("read the marked message")

    c.type("m\r")
    c.expect("->")
    c.type("p\r")
    c.expect("] To you, From you, Public, All, Subj-Set, Quit ? ")
    c.type("a\r")
    c.expect("Enter starting message number [1..3] ? ")
    c.type("1\r")
    c.expect("Enter ending message number [1..3] ? ")
    c.type("3\r")
    c.expect("Standby, packaging mail......")
    c.expect("Welcome aboard")
    c.expect("->")
    print("packed the area")

    download(c, True, download_dir)
    print("downloaded the archived mail file")
    download(c, False, download_dir)
    print("downloaded the mail file")

    c.type("r\r")
    c.expect("or <enter> for lastread ? ")
    c.type("3\r")
    c.expect("Quit ? ")
    c.type("q\r")
    c.expect("->")
    print("read the area to message 3")

    log_off(c)


if __name__ == "__main__":
    main()
