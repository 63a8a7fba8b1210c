#!/usr/bin/env python3
"""A caller with real ZMODEM programs on the other end of a telnet connection.

Speaks enough telnet to agree to binary both ways, types what the board asks
for, and when the board begins a transfer hands the connection to Debian's rz
or sz, relaying with IAC doubled out and telnet commands taken out coming in.
  transfer_e2e.py PORT NAME PASSWORD DOWNLOAD_DIR UPLOAD_FILE
Prints one line per step; exits non-zero at the first thing that goes wrong.
"""
import os
import select
import socket
import subprocess
import sys
import time

IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
BINARY, ECHO, SGA = 0, 1, 3


class Caller:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.data = bytearray()  # decoded bytes from the board
        self.seen = 0            # what expect() has already matched
        self.state = 0
        self.sb = False

    def _decode(self, raw):
        out = bytearray()
        i = 0
        while i < len(raw):
            b = raw[i]
            if self.state == 0:
                if b == IAC:
                    self.state = 1
                elif not self.sb:
                    out.append(b)
            elif self.state == 1:
                if b == IAC:
                    if not self.sb:
                        out.append(b)
                    self.state = 0
                elif b in (WILL, WONT, DO, DONT):
                    self.verb = b
                    self.state = 2
                elif b == SB:
                    self.sb = True
                    self.state = 0
                elif b == SE:
                    self.sb = False
                    self.state = 0
                else:
                    self.state = 0
            else:
                self._answer(self.verb, b)
                self.state = 0
            i += 1
        return out

    def _answer(self, verb, opt):
        if verb == DO:
            reply = WILL if opt in (BINARY, SGA) else WONT
        elif verb == WILL:
            reply = DO if opt in (BINARY, SGA, ECHO) else DONT
        else:
            return
        self.sock.sendall(bytes([IAC, reply, opt]))

    def pump(self, timeout):
        r, _, _ = select.select([self.sock], [], [], timeout)
        if not r:
            return
        raw = self.sock.recv(65536)
        if not raw:
            raise SystemExit("FAIL: the board hung up (screen: %r)" % self.screen())
        self.data += self._decode(raw)

    def screen(self):
        return self.data[-400:].decode("latin-1")

    def expect(self, *texts, timeout=20):
        """Waits for the first of `texts` after what was matched before."""
        deadline = time.time() + timeout
        while True:
            tail = self.data[self.seen:].decode("latin-1")
            # A page of a long screen, or what a command showed before the
            # menu comes again: a key goes on, as the caller's would.
            pauses = tuple(p for p in ("<More>", "Press any Key..") if p not in texts)
            wanted = texts + pauses
            hits = [(tail.find(t), t) for t in wanted if tail.find(t) >= 0]
            if hits:
                at, t = min(hits)
                self.seen += at + len(t)
                if t in pauses:
                    self.type(" ")
                    continue
                return t
            if time.time() > deadline:
                raise SystemExit("FAIL: waited for %r; screen ends %r" % (texts, self.screen()))
            self.pump(0.2)

    def type(self, text):
        raw = text.encode("latin-1").replace(b"\xff", b"\xff\xff")
        self.sock.sendall(raw)

    def transfer(self, argv, cwd):
        """Runs a ZMODEM program on the connection until it ends; returns its status."""
        proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        # Bytes that came after the "Begin" line are the protocol's already.
        pending = bytes(self.data[self.seen:])
        self.data = self.data[:self.seen]
        out_fd = proc.stdout.fileno()
        os.set_blocking(out_fd, False)
        to_prog = bytearray(pending)
        deadline = time.time() + 60
        while True:
            if to_prog:
                try:
                    n = os.write(proc.stdin.fileno(), to_prog)
                    del to_prog[:n]
                except BlockingIOError:
                    pass
                except BrokenPipeError:
                    to_prog.clear()
            r, _, _ = select.select([self.sock, out_fd], [], [], 0.2)
            if self.sock in r:
                raw = self.sock.recv(65536)
                if not raw:
                    break
                to_prog += self._decode(raw)
            if out_fd in r:
                try:
                    chunk = os.read(out_fd, 65536)
                except BlockingIOError:
                    chunk = b"x"
                if chunk == b"":
                    break
                if chunk != b"x":
                    self.sock.sendall(chunk.replace(b"\xff", b"\xff\xff"))
            if proc.poll() is not None and not (out_fd in r):
                break
            if time.time() > deadline:
                proc.kill()
                raise SystemExit("FAIL: %s did not finish" % argv[0])
        try:
            proc.stdin.close()
        except BrokenPipeError:
            pass
        code = proc.wait(timeout=20)
        # What the program did not take is the board talking again.
        self.seen = len(self.data)
        self.data += to_prog
        return code

    def receive(self, download_dir):
        """The board's "Begin" line, then rz into download_dir, then a clean prompt."""
        self.expect("Begin Zmodem transfer.\r\n")
        code = self.transfer(["rz", "-b", "-q", "--restricted", "-y"], download_dir)
        if code != 0:
            raise SystemExit("FAIL: rz exited with %d" % code)
        self.resync()

    def resync(self):
        """Back at a menu after a transfer: the end of the protocol and the
        board's next prompt may have crossed, and a stray protocol byte may sit
        in the menu's line. One Enter gives a clean prompt either way."""
        self.expect("->")
        time.sleep(0.8)
        self.type("\r")
        self.expect("->")
        quiet = time.time() + 0.8
        while time.time() < quiet:
            before = len(self.data)
            self.pump(0.1)
            if len(self.data) != before:
                quiet = time.time() + 0.8
        self.seen = len(self.data)


def to_menu(c):
    while True:
        t = c.expect("Press any key", "<More>", "Bulletins: List", "Do you want a listing of them ?",
                     "Check for new mail (y/N) ?", "Read your new messages now (Y/N) ?", "->")
        if t == "->":
            return
        c.type({"Press any key": " ", "<More>": " ", "Bulletins: List": "q\r"}.get(t, "n\r"))


def log_on(port, name, password):
    """Calls the board and gives name and password; the logon screens follow."""
    c = Caller(port)
    c.expect("Please enter your FULL name below:")
    c.expect(">")
    c.type(name + "\r")
    c.expect("Password (3 tries) > ")
    c.type(password + "\r")
    return c


def log_off(c):
    """From a menu: logs off and waits for the board to hang up."""
    c.type("g\r")
    c.expect("Logoff, Are you sure (Y/N) ? ")
    c.type("y\r")
    end = time.time() + 20
    while time.time() < end:
        r, _, _ = select.select([c.sock], [], [], 0.5)
        if r and not c.sock.recv(65536):
            print("logged off")
            return
    raise SystemExit("FAIL: the call did not end after logoff")


def main():
    port, name, password, download_dir, upload = sys.argv[1:6]
    c = log_on(int(port), name, password)
    to_menu(c)
    print("logged on")

    c.type("f\r")
    c.expect("->")
    c.type("l\r")
    c.expect("Enter Directory number(s)")
    c.type("2\r")
    listing = c.expect("ALLBYTES BIN")
    c.expect("->")
    print("listed area 2")

    c.type("v\r")
    c.expect("Enter filename for arcview : ")
    c.type("SAMPLE.ZIP\r")
    c.expect("HELLO.TXT")
    c.expect("SECOND.TXT")
    c.expect("->")
    c.type("x\r")
    c.expect("Enter filename for arctest : ")
    c.type("SAMPLE.ARC\r")
    c.expect("HELLO.TXT")
    c.expect("No errors detected")
    c.expect("->")
    print("viewed SAMPLE.ZIP and tested SAMPLE.ARC with the archivers")

    c.type("d\r")
    c.expect("Enter protocol letter")
    c.type("Z\r")
    for f in ("ALLBYTES.BIN", "KITEDOC.TXT"):
        c.expect("or enter when finished : ")
        c.type(f + "\r")
    c.expect("or enter when finished : ")
    c.type("\r")
    c.receive(download_dir)
    print("downloaded a batch of two")

    for bad in ("../USERS.KT3", "-rf", "A B.ZIP"):
        c.type("u\r")
        c.expect("Enter protocol letter")
        c.type("Z\r")
        c.expect("Enter filename : ")
        c.type(bad + "\r")
        c.expect("Sorry, but that filename is invalid. Please try again.")
        c.expect("->")
    print("refused three upload names")

    base = os.path.basename(upload)
    c.type("u\r")
    c.expect("Enter protocol letter")
    c.type("Z\r")
    c.expect("Enter filename : ")
    c.type(base + "\r")
    c.expect("(max=50 chars)")
    c.expect(">")
    c.type("Sent by the end-to-end test\r")
    c.expect("Begin Zmodem upload of %s.\r\n" % base.upper())
    code = c.transfer(["sz", "-b", "-q", base], os.path.dirname(upload) or ".")
    if code != 0:
        raise SystemExit("FAIL: sz exited with %d" % code)
    c.resync()
    print("uploaded " + base)

    c.type("q\r")
    c.expect("->")
    c.type("!\r")
    c.expect("->")
    c.type("p\r")
    c.expect("Enter dir number or <999> to quit.")
    c.expect("%s: Sent by the end-to-end test ? " % base.upper())
    c.type("2\r")
    c.expect("->")
    print("placed the upload in area 2")

    log_off(c)


if __name__ == "__main__":
    main()
