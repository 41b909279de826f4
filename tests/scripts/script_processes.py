"""The processes of the scripts' checks: whether one still runs, and what a terminal the check
made received."""
import os
import signal
import time


def viu(pid):
    """Whether the process runs (a zombie, ended and not yet reaped, does not)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (FileNotFoundError, ProcessLookupError):
        return False


def buida_terminal(mestre):
    """Everything left to read on the master side of a pseudo-terminal, which is closed then."""
    rebut = b""
    while True:
        try:
            tros = os.read(mestre, 65536)
        except OSError:
            break
        if not tros:
            break
        rebut += tros
    os.close(mestre)
    return rebut


def acaba(p, pid):
    """Ends what a check left running: the script's process group, and the program `pid` it
    started (None: none)."""
    if p.poll() is None:
        os.killpg(p.pid, signal.SIGKILL)
        p.wait()
    if pid is not None and viu(pid):
        os.kill(pid, signal.SIGKILL)
        time.sleep(0.1)


def comprova_interrupcio(que, codi, esperat, text, error, fallades, una_vegada=False):
    """What a script stopped by a signal left: its exit status `esperat`, and, for Ctrl-C, the word
    on a line of its own after the progress line was cleared (and said once, with `una_vegada`).
    `error` is what the terminal received, its line ends made plain."""
    if codi != esperat:
        fallades.append(f"{que}: exit {codi} instead of {esperat}: {text[-300:]!r} {error[-300:]!r}")
    if esperat != 128 + signal.SIGINT:
        return
    if (not error.endswith("\r\x1b[K== Interrupted.\n") or "failed" in error
            or (una_vegada and error.count("Interrupted") != 1)):
        fallades.append(f"{que}: Ctrl-C not said on a line of its own: {error[-300:]!r}")
