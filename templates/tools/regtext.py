"""Helpers that write registry texts in the form of the stored templates.

Form: header line, one empty line, key blocks separated by one
empty line, CR LF everywhere, the last value line ends with CR LF and no empty line
follows. String data escape backslash and double quote; hex data is wrapped the way
regedit wraps it (lower-case digits, a line ends with ",\\" once it reaches 77 columns,
continuation lines indented by two blanks).
"""

CRLF = "\r\n"
HEADER = "Windows Registry Editor Version 5.00" + CRLF + CRLF

# Unescaped default locations.
INSTALL = r"C:\Program Files (x86)\Embarcadero\Studio\22.0"
INSTALL_LOWER = INSTALL.lower()
BUILD = "22.0.47991.2819"
JDK = r"C:\Program Files\Eclipse Adoptium\jdk-11.0.15.10-hotspot"


def esc(s):
    return s.replace("\\", "\\\\").replace('"', '\\"')


def _name(n):
    return "@" if n == "@" else '"' + esc(n) + '"'


def sz(n, v):
    return _name(n) + '="' + esc(v) + '"'


def dword(n, v):
    return _name(n) + "=dword:%08x" % v


def delete(n):
    return _name(n) + "=-"


def _hexlist(prefix, data):
    out = prefix
    line_len = len(prefix)
    for i, b in enumerate(data):
        out += "%02x" % b
        if i == len(data) - 1:
            break
        out += ","
        line_len += 3
        if line_len >= 77:
            out += "\\" + CRLF + "  "
            line_len = 2
    return out


def expand_sz(n, v):
    return _hexlist(_name(n) + "=hex(2):", (v + "\0").encode("utf-16-le"))


def binary(n, data):
    return _hexlist(_name(n) + "=hex:", data)


def reg(blocks, final_break=True):
    """blocks: [(key line text without brackets, [value lines])]."""
    text = HEADER + CRLF.join(
        "[" + key + "]" + CRLF + "".join(v + CRLF for v in values) for key, values in blocks)
    if not final_break:
        assert text.endswith(CRLF)
        text = text[: -len(CRLF)]
    return text
