#!/usr/bin/env python3
"""Fills the seed corpora of the fuzz harnesses from the test fixtures (the
string literals of the tests that feed each reader, and the fixture files)
and writes their keyword dictionaries. Corpus files are named by their
content, so running it again only adds new ones."""
import hashlib
import pathlib
import re
import struct

ROOT = pathlib.Path(__file__).resolve().parents[2]
OUT = ROOT / "tests/fuzz/corpus"
DICT = ROOT / "tests/fuzz/dict"

ESC = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\", '"': '"', "'": "'", "?": "?", "a": "\a",
       "b": "\b", "f": "\f", "v": "\v"}


def literals(path):
    """the string literals of a C++ file as bytes, adjacent ones joined"""
    text = path.read_text(encoding="utf-8", errors="replace")
    text = re.sub(r"//[^\n]*", "", text)
    out, parts, i = [], [], 0
    tok = re.compile(r'R"([^(]*)\((.*?)\)\1"|"((?:[^"\\\n]|\\.)*)"|(\S)', re.S)
    for m in tok.finditer(text):
        if m.group(4) is not None:
            if parts:
                out.append(b"".join(parts))
                parts = []
            continue
        if m.group(2) is not None:
            parts.append(m.group(2).encode())
            continue
        body, s, k = m.group(3), bytearray(), 0
        while k < len(body):
            c = body[k]
            if c == "\\" and k + 1 < len(body):
                n = body[k + 1]
                if n == "x":
                    h = re.match(r"[0-9a-fA-F]+", body[k + 2:]).group(0)
                    s.append(int(h, 16) & 0xFF)
                    k += 2 + len(h)
                    continue
                s += ESC.get(n, n).encode()
                k += 2
                continue
            s += c.encode()
            k += 1
        parts.append(bytes(s))
    if parts:
        out.append(b"".join(parts))
    return out


def add(name, data, limit=1 << 16):
    if isinstance(data, str):
        data = data.encode()
    if not data or len(data) > limit:
        return
    d = OUT / name
    d.mkdir(parents=True, exist_ok=True)
    (d / hashlib.sha1(data).hexdigest()[:16]).write_bytes(data)


def from_tests(name, files, keep=lambda s: len(s) >= 2):
    for f in files:
        for s in literals(ROOT / f):
            if keep(s):
                add(name, s)


def fixtures():
    return sorted((ROOT / "tests/model/fixtures").glob("*/input.dat"))


def main():
    model_tests = ["tests/model/model_container_test.cpp", "tests/model/bodies_test.cpp",
                   "tests/model/joints_test.cpp", "tests/model/force_elements_test.cpp",
                   "tests/model/subsystems_test.cpp", "tests/model/variables_test.cpp",
                   "tests/model/identifiers_test.cpp", "tests/graphics/graphic_object_test.cpp",
                   "tests/graphics/test_models.cpp"]
    is_model = lambda s: b"with " in s and b";" in s
    for f in fixtures():
        for h in ("model_text", "model_folder", "block_commands"):
            add(h, f.read_bytes())
    from_tests("model_text", model_tests, is_model)
    from_tests("model_folder", model_tests, lambda s: b"with main" in s)
    from_tests("block_commands", ["tests/modeltext/read_util_test.cpp",
                                  "tests/modeltext/read_write_element_test.cpp"])
    from_tests("statement_values", ["tests/modeltext/statement_values_test.cpp"])
    from_tests("token_scanner", ["tests/model/qw_parser_test.cpp"])
    expr_tests = ["tests/modeltext/calculator_test.cpp", "tests/modeltext/interpreter_test.cpp",
                  "tests/modeltext/formula_helpers_test.cpp", "tests/model/expression_checks_test.cpp"]
    from_tests("expressions", expr_tests, lambda s: 1 <= len(s) <= 200)
    from_tests("expression_text", ["tests/modeltext/expression_text_test.cpp"], lambda s: 1 <= len(s) <= 400)
    from_tests("contour_text", ["tests/model/contour_text_test.cpp"])
    from_tests("curve_file", ["tests/model/contour_text_test.cpp", "tests/results_forms/curve_editor_test.cpp"],
               lambda s: b"continuum" in s or b"\t" in s)
    from_tests("graphic_element", ["tests/graphics/graphic_element_text_test.cpp",
                                   "tests/graphics/graphic_object_test.cpp"], lambda s: b"=" in s)
    add("message_file", (ROOT / "data/qw.rsc").read_bytes())
    from_tests("message_file", ["tests/foundation/messages_test.cpp"], lambda s: b"=" in s)
    from_tests("table_file", ["tests/foundation/tabulated_function_test.cpp"],
               lambda s: re.search(rb"\d", s) is not None)
    from_tests("force_library_name", ["tests/model/external_libraries_test.cpp"],
               lambda s: 1 <= len(s) <= 100)
    for n in ("Law.so", "law.so", "../outside/secret.so", "sub/deep.so", "C:\\libs\\other.so", "/top.so",
              "..", ".", " Law.so ", "libs/../../top.so"):
        add("force_library_name", n)

    # z-surface trees: a leaf, a divided cell, one divided twice, two trees
    def ints(*v):
        return b"".join(struct.pack("<i", x) for x in v)
    leaf = ints(3, 0, 2, 5, 7, 1, 3, 0)
    empty = ints(0, 0)
    divided = ints(0, 2) + empty * 4
    twice = ints(1, 4, 2, 2) + leaf + divided + empty + leaf
    # and trees that fit the harness's image of one element with eight faces
    fits = ints(2, 0, 0, 1, 8, 0)
    fitsDivided = ints(0, 2) + ints(1, 0, 3, 0) * 3 + fits
    for t in (leaf, empty, divided, twice, leaf + divided, fits, fitsDivided):
        add("zsurface_file", t)

    for t in rpc_files():
        add("rpc_file", t)

    for t in cad_documents():
        add("cad_writers", t)

    dictionaries()


def cad_documents():
    """scripted CAD documents in the byte order fuzz_cad_writers reads them"""
    table = [0.0, 1.0, -1.0, float("nan"), float("inf"), float("-inf"), 1e308, -1e308, 5e-324, -0.0, 0.1, 1e-12,
             1e12, 6.283185307179586, 2147483648.0, -2147483649.0]

    def num(v):
        for i, t in enumerate(table):
            if struct.pack("<d", t) == struct.pack("<d", v):
                return bytes([i])
        if v * 8 == int(v * 8) and 16 <= v * 8 + 104 < 192:
            return bytes([int(v * 8 + 104)])
        return bytes([0xC0]) + struct.pack("<d", v)

    def nums(v):
        return bytes([len(v)]) + b"".join(num(x) for x in v)

    def answer(v):
        return b"\0" if v is None else b"\1" + nums(v)

    def name(t):
        t = t.encode() if isinstance(t, str) else t
        return bytes([len(t)]) + t

    def edge(params, curve=None, curve_params=None):
        out = b"\0" + answer(params) + nums([]) + nums([])
        return out + (b"\1" + bytes([curve]) + answer(curve_params) if curve is not None else b"\0")

    def face(tri, material=None, edges=()):
        out = nums(tri) + b"\1\0" + answer(material) + bytes([len(edges)])
        return out + b"".join(bytes([e, 1]) for e in edges)

    def body(mass, faces, edges=(), material=None, scale=0):
        return (b"\0" + answer(mass) + answer(material) + bytes([scale]) + bytes([len(edges)]) + b"".join(edges) +
                bytes([len(faces)]) + b"".join(faces))

    def component(bodies=(), children=(), placement=None, fixed=0, fail=0):
        out = bytes([0xFF if fail else 0, fixed, 1, 1]) + answer(None) + answer(placement)
        out += bytes([len(bodies)]) + b"".join(bodies) + bytes([len(children)])
        for n, c in children:
            out += (b"\1" + name(n) if n is not None else b"\0") + c
        return out

    def mate(n, types, value, sides):
        out = b"\1" + name(n) + b"\0" + answer(types) + num(value)
        for s in sides:
            if s is None:
                out += b"\0"
            else:
                pick, comp, kind, params = s
                out += b"\1\0" + bytes([pick]) + (name(comp) if comp is not None else b"") + bytes([kind + 8])
                out += answer(params)
        return out

    def mates(groups):
        out = bytes([len(groups)])
        for ms in groups:
            out += b"\1" + name("Mates") + b"\0" + bytes([len(ms)]) + b"".join(ms)
        return out

    def document(flags, kind, title, rest, density=7800.0):
        return bytes([flags]) + num(density) + bytes([kind]) + name(title) + answer(None) + b"\1" + rest

    tri = [0, 0, 0, 0.1, 0, 0, 0, 0.1, 0]
    quad = [0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 1, 1]
    mass = [0.01, 0.02, 0, 0, 0, 1.5, 0.1, 0.2, 0.3, 0.01, 0.02, 0.03]
    plate = body(mass, [face(tri), face(quad, [1, 0, 0, 0, 0, 0, 0.5, 0, 0])])
    # a part document with one body, and one with two bodies and a feature over the faces
    yield document(0, 0, "Plate", b"\1" + plate + b"\0", 2700.0)
    yield document(0, 0, "Doc", b"\2" + plate + body(None, [face(tri)]) + b"\1" + name("Extrude") + name("Boss") +
                   answer([0, 1, 0, 0, 0, 0, 0.5, 0, 0]) + b"\0\1\1")
    # the converter's faces and edges: a cylinder face between two circles
    circle = [edge([0.1, 0, z, 0.1, 0, z, 0, 6.283185307179586, 0, 0, 0], 1, [0, 0, z, 0, 0, 1, 0.1]) for z in (0, 1)]
    can = body([0] * 12, [face(tri, [1, 0, 0, 0, 0, 0, 0.5, 0, 0], (0, 1)), face([], None, (1,))], circle)
    yield document(5, 0, "Can", b"\1" + can + b"\0")
    # odd numbers in the part: NaN and infinite mass values, huge and tiny corners, a short face
    odd = body([float("nan"), float("inf"), 0, 0, 0, -1, 1e308, 0, 0, 0, 0, 0],
               [face([1e6, 0, 0, -1e-30, 0, 0, 0, 5e-324, 0]), face(tri[:7])])
    yield document(7, 0, "Od\"d;\nname", b"\1" + odd + b"\0", float("nan"))
    # an assembly: a fixed base, a sub-assembly with an arm of two bodies, a failing child, mates
    turn = [0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 0, 0, 1]
    ident = [1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 1]
    base = component([body([0.1, 0, 0, 0, 0, 2, 1, 2, 3, 0, 0, 0], [face(tri)])], placement=turn, fixed=1)
    arm = component([body([0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0], [face(tri)]),
                     body([0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0], [face(tri)])], placement=ident)
    sub = component(children=[(None, arm)], placement=ident)
    root = component(children=[(None, base), (None, sub), (None, component(fail=1))])
    # names: P00-1 (base), P01-1 (sub), P10-1 (arm), P02-1 (broken)
    top = mates([[mate("Concentric1", [1, 0, 0], 0, [(1, None, 4, [0, 0, 0, 0, 0, 1, 0.01, 0]),
                                                    (2, None, 4, [0, 0, 0, 0, 0, 1, 0.01, 0])]),
                  mate("Distance1", [5, 2, 0], 0.005, [(1, None, 3, [0, 0, 0.1, 0, 0, 1, 0, 0]),
                                                       (4, "/P00-1", 3, [0, 0, 0.1, 0, 0, -1, 0, 0])]),
                  mate("Half1", [0, 1, 0], 0, [(1, None, 1, [1, 2, 3]), None])]])
    own = mates([[mate("Coincident1", [0, 2, 0], 0, [(2, None, 3, [0, 0, 0, 1, 0, 0, 0, 0]),
                                                     (2, None, 3, [0, 0, 0, -1, 0, 0, 0, 0])])]])
    yield document(2, 2, "Car", root + name("Sub") + own + top)
    yield document(3, 1, "Car", root + top)
    yield document(7, 0, "Odd", b"\\1" + odd + b"\\0", 1e308)
    # mate types and entity kinds of the server (four mates a group) on one part
    one = component(children=[(None, component([body([0] * 12, [face(tri)])]))])
    groups = [[mate("M%d" % t, [t, 0, 0], 0, [(1, None, t % 8, None), (1, None, 0, None)]) for t in ts]
              for ts in ((0, 1, 2, 3), (4, 5, 6, 7), (8, 9, 10, 11))]
    yield document(2, 1, "A", one + mates(groups[:2]))
    yield document(2, 1, "A", one + mates(groups[2:]))
    # a drawing: neither a part nor an assembly
    yield document(0, 3, "Sheet", b"")


def rpc_files():
    """RPC III files: 128-byte entries, four to a record, 16-bit samples in groups"""
    def header(fmt, rest, blocks=None):
        entries = [("FORMAT", fmt), ("NUM_HEADER_BLOCKS", ""), ("NUM_PARAMS", "")] + rest
        n = (len(entries) + 3) // 4
        entries[1] = ("NUM_HEADER_BLOCKS", str(n) if blocks is None else blocks)
        entries[2] = ("NUM_PARAMS", str(len(entries)))
        out = bytearray(n * 512)
        for i, (k, v) in enumerate(entries):
            out[i * 128:i * 128 + len(k)] = k.encode()
            out[i * 128 + 32:i * 128 + 32 + len(v)] = v.encode()
        return bytes(out)

    def chans(c, frames, frame, group, dtype="SHORT_INTEGER"):
        e = [("FILE_TYPE", "TIME_HISTORY"), ("DELTA_T", "0.002"), ("CHANNELS", str(c)), ("DATA_TYPE", dtype),
             ("FRAMES", str(frames)), ("PTS_PER_FRAME", str(frame)), ("PTS_PER_GROUP", str(group))]
        for i in range(1, c + 1):
            e += [("DESC.CHAN_%d" % i, "ch %d" % i), ("UNITS.CHAN_%d" % i, ["lbf", "in", "mm"][i % 3]),
                  ("SCALE.CHAN_%d" % i, "0.5")]
        return e

    def samples(c, frames, frame, group):
        per = frames * frame
        out = bytearray()
        for g in range(0, per, group):
            for ch in range(c):
                for k in range(g, g + group):
                    out += struct.pack("<h", ((k * 37 + ch * 1000) % 65536) - 32768)
        return bytes(out)

    yield header("BINARY_IEEE_LITTLE_END", chans(2, 2, 256, 256)) + samples(2, 2, 256, 256)
    yield header("BINARY", chans(1, 2, 512, 1024)) + samples(1, 2, 512, 1024)
    yield header("BINARY", chans(3, 1, 256, 256)) + samples(3, 1, 256, 256)
    yield header("BINARY", chans(2, 2, 256, 256, "FLOATING_POINT")) + samples(2, 2, 256, 256)
    yield header("BINARY_IEEE_BIG_END", chans(1, 1, 256, 256)) + samples(1, 1, 256, 256)
    yield header("BINARY", chans(1, 1, 256, 256), "9") + samples(1, 1, 256, 256)
    yield header("BINARY", [("CHANNELS", "0")])


def c_table(path, name):
    """the strings of a C array initialiser in a source file"""
    text = (ROOT / path).read_text()
    body = re.search(name + r"\[[^\]]*\] = \{(.*?)\};", text, re.S).group(1)
    return re.findall(r'"([^"]*)"', body)


def quote(token):
    return '"' + "".join(c if 32 <= ord(c) < 127 and c not in '"\\' else "\\x%02X" % ord(c) for c in token) + '"'


def corpus_words(name, count):
    """the most frequent names and "name=" statements of a corpus"""
    freq = {}
    for f in sorted((OUT / name).iterdir()):
        text = f.read_bytes().decode("latin-1")
        for w in re.findall(r"[A-Za-z_][A-Za-z0-9_]{1,30}=?", text):
            freq[w] = freq.get(w, 0) + 1
    return [w for w, _ in sorted(freq.items(), key=lambda kv: (-kv[1], kv[0]))[:count]]


def dictionaries():
    DICT.mkdir(exist_ok=True)
    blocks = c_table("modeltext/read_util.cpp", "BlockKeywordTable")
    reserved = c_table("modeltext/expressions/formula_helpers.cpp", "ReservedWords")
    syntax = ["with ", ";", "=", "{", "}", "'", '"', "\r\n", "true", "false", "with end;"]
    numbers = ["1.5E2", "-2.5E-4", "1e100", "1e-100", "0x", "$FF", "NaN", "inf", "1.", ".5", "E+", "e-"]
    operators = ["(", ")", "+", "-", "*", "/", "^", ",", "**", "--", "+-", "[", "]", ":="]
    model = syntax + ["with %s;" % b for b in blocks] + numbers
    sets = {
        "model_text": model + corpus_words("model_text", 200),
        "model_folder": model + corpus_words("model_folder", 100) + ["\xEF\xBB\xBF", "\xE4\xF6"],
        "block_commands": model + corpus_words("block_commands", 100),
        "graphic_element": model + corpus_words("graphic_element", 200),
        "statement_values": numbers + ["true", "false", "TRUE", "{", "}", ",", '"', " "],
        "token_scanner": numbers + ["'", "#", "#13", "$", "{", "}", ".", "\xEF\xBB\xBF", "\xFF\xFE"]
        + corpus_words("token_scanner", 60),
        "expressions": operators + numbers + reserved + corpus_words("expressions", 150),
        "expression_text": operators + numbers + ["power(", "sqr(", "sqrt(", '"', " ", "\t"]
        + corpus_words("expression_text", 100),
        "contour_text": numbers + ["continuum", "closed", "param=", "edge", "M=", "N=", "\t", "\r\n", "{", "}"],
        "curve_file": numbers + ["continuum", "closed", "param=", "edge", "M=", "N=", "L", "S", "B", "C", "\t",
                                 "\r\n", "\xEF\xBB\xBF"],
        "message_file": ["=", "$", '"', "\\n", "\r\n", "%s", "%0:s", "%%", "%d"],
        "table_file": numbers + [" ", "\t", "\r\n", ",", ";"],
        "rpc_file": ["FORMAT", "BINARY", "ASCII", "BINARY_IEEE_BIG_END", "NUM_HEADER_BLOCKS", "NUM_PARAMS",
                     "FILE_TYPE", "TIME_HISTORY", "CHANNELS", "DATA_TYPE", "SHORT_INTEGER", "FLOATING_POINT",
                     "DELTA_T", "FRAMES", "PTS_PER_FRAME", "PTS_PER_GROUP", "DESC.CHAN_", "UNITS.CHAN_",
                     "SCALE.CHAN_", "LOWER_LIMIT.CHAN_", "UPPER_LIMIT.CHAN_", "PART.NCHAN_", "PARENT_1", "256",
                     "1024", "0", "-1", "lbf", "inches", "deg."],
    }
    for name, words in sets.items():
        lines, seen = [], set()
        for w in words:
            q = quote(w)
            if q not in seen:
                seen.add(q)
                lines.append(q)
        (DICT / (name + ".dict")).write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
