#!/usr/bin/env python3
"""A local stand-in for Dropbox's HTTP API v2, for the tests of the Dropbox plug-in.

HTTPS on 127.0.0.1 only, Python standard library only.  It serves the routes the plug-in
uses (token, check/user, get_metadata, create_folder_v2, delete_v2, download, upload and the
upload session), checks what the real service checks and answers with the real statuses and
bodies.  Files live on disk under --root and are streamed in both directions.  Every request
is recorded, and faults can be injected, through POST /__control/<verb> (see README.md).
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import re
import secrets
import shutil
import signal
import socket
import ssl
import sys
import tempfile
import threading
import time
import urllib.parse

CHUNK = 1 << 20                       # bytes moved per read or write
MAX_PAYLOAD = 150 * 1024 * 1024       # most data one upload request may carry
MAX_SMALL_BODY = 1 << 20              # most a JSON or form request body may carry
MAX_DRAIN = 2 * 1024 * 1024 * 1024    # beyond this an unread body closes the connection
DROPBOX_HASH_BLOCK = 4 * 1024 * 1024  # block size of Dropbox's content hash
LOG_BODY_TEXT_LIMIT = 64 * 1024       # bodies up to this size are kept as text in the log
MAX_LOG_ENTRIES = 20000
MAX_SESSIONS = 1000
MAX_CONNECTIONS = 64
MAX_STALL_SECONDS = 300
SOCKET_TIMEOUT = 120

RPC_TYPES = ("application/json", "application/json; charset=utf-8",
             "text/plain; charset=dropbox-cors-hack")
UPLOAD_TYPES = ("application/octet-stream", "text/plain; charset=dropbox-cors-hack")
DOWNLOAD_TYPES = ("", "text/plain", "text/plain; charset=utf-8", "application/octet-stream",
                  "application/octet-stream; charset=utf-8",
                  "text/plain; charset=dropbox-cors-hack")


def log_err(msg):
    sys.stderr.write("dropbox_service: %s\n" % msg)
    sys.stderr.flush()


# --------------------------------------------------------------------------------------------
# Errors that end a request with a given answer


class BadRequest(Exception):
    """Status 400 with a plain-text body, as Dropbox answers a malformed call."""


class ApiError(Exception):
    def __init__(self, status, body, headers=None):
        super().__init__(status)
        self.status = status
        self.body = body
        self.headers = headers or []


class ClientGone(Exception):
    """The peer closed the connection or sent a broken body: nothing more can be answered."""


_summary_counter = [0]
_summary_lock = threading.Lock()


def summary_tail():
    # Dropbox ends an error_summary with a varying number of dots: clients must match by prefix.
    with _summary_lock:
        _summary_counter[0] += 1
        return "." * (2 + _summary_counter[0] % 3)


def tagged(tags, extra=None):
    """The JSON of a nested union value: ["path", "not_found"] -> {".tag": "path", "path": {...}}."""
    if len(tags) == 1:
        value = {".tag": tags[0]}
        value.update(extra or {})
        return value
    return {".tag": tags[0], tags[0]: tagged(tags[1:], extra)}


def route_error(tags, extra=None, error=None):
    summary = "/".join(tags) + "/" + summary_tail()
    return ApiError(409, {"error_summary": summary,
                          "error": error if error is not None else tagged(tags, extra)})


def auth_error(tag):
    return ApiError(401, {"error_summary": tag + "/" + summary_tail(), "error": {".tag": tag}})


# --------------------------------------------------------------------------------------------
# Argument types, after Dropbox's route definitions (files.stone, check.stone)


class ArgError(Exception):
    pass


def json_kind(v):
    if v is None:
        return "null"
    if isinstance(v, bool):
        return "boolean"
    if isinstance(v, int):
        return "integer"
    if isinstance(v, float):
        return "float"
    if isinstance(v, str):
        return "string"
    if isinstance(v, list):
        return "list"
    return "object"


class TString:
    def __init__(self, pattern=None, min_length=None, max_length=None, dropbox_path=False):
        self.pattern = pattern
        self.regex = re.compile(pattern) if pattern else None
        self.min_length = min_length
        self.max_length = max_length
        self.dropbox_path = dropbox_path

    def check(self, v, where):
        if not isinstance(v, str):
            raise ArgError("%s: expected string, got %s" % (where, json_kind(v)))
        if self.min_length is not None and len(v) < self.min_length:
            raise ArgError("%s: '%s' has fewer than %d character(s)" % (where, v, self.min_length))
        if self.max_length is not None and len(v) > self.max_length:
            raise ArgError("%s: '%s' must be at most %d characters, got %d"
                           % (where, v, self.max_length, len(v)))
        bad = self.regex is not None and not self.regex.fullmatch(v)
        # A path may not end with a slash or white space (the root "/" aside).
        if self.dropbox_path and v.startswith("/") and len(v) > 1 and (v.endswith("/") or v[-1].isspace()):
            bad = True
        if bad:
            raise ArgError("%s: '%s' did not match pattern '%s'" % (where, v, self.pattern))
        return v


class TBool:
    def check(self, v, where):
        if not isinstance(v, bool):
            raise ArgError("%s: expected boolean, got %s" % (where, json_kind(v)))
        return v


class TUInt64:
    def check(self, v, where):
        if isinstance(v, bool) or not isinstance(v, int):
            raise ArgError("%s: expected integer, got %s" % (where, json_kind(v)))
        if v < 0 or v >= 1 << 64:
            raise ArgError("%s: %d is not within range [0, 18446744073709551615]" % (where, v))
        return v


class TAny:
    def check(self, v, where):
        return v


class TNullable:
    def __init__(self, inner):
        self.inner = inner

    def check(self, v, where):
        return None if v is None else self.inner.check(v, where)


class TStruct:
    def __init__(self, *fields):
        # fields: (name, type, default); default REQUIRED marks a required field
        self.fields = fields

    def check(self, v, where):
        if not isinstance(v, dict):
            raise ArgError("%sexpected object, got %s" % (where + ": " if where else "", json_kind(v)))
        names = [f[0] for f in self.fields]
        for key in v:
            if key not in names:
                raise ArgError("%sunknown field '%s'" % (where + ": " if where else "", key))
        out = {}
        for name, typ, default in self.fields:
            sub = where + "." + name if where else name
            if name not in v or (v[name] is None and not isinstance(typ, TNullable)):
                if default is REQUIRED:
                    raise ArgError("%smissing required field '%s'" % (where + ": " if where else "", name))
                out[name] = default
            else:
                out[name] = typ.check(v[name], sub)
        return out


class TUnion:
    """A closed union whose members are void or carry one value, e.g. WriteMode."""

    def __init__(self, **members):
        self.members = members

    def check(self, v, where):
        if isinstance(v, str):
            tag, value = v, None
        elif isinstance(v, dict) and isinstance(v.get(".tag"), str):
            tag = v[".tag"]
            value = v.get(tag)
        else:
            raise ArgError("%s: expected object or string, got %s" % (where, json_kind(v)))
        if tag not in self.members:
            raise ArgError("%s: unknown tag '%s'" % (where, tag))
        typ = self.members[tag]
        if typ is None:
            return (tag, None)
        if value is None:
            raise ArgError("%s: tag '%s' requires a value" % (where, tag))
        return (tag, typ.check(value, where + "." + tag))


REQUIRED = object()

P_READ = TString(r"(/(.|[\r\n])*|id:.*)|(rev:[0-9a-f]{9,})|(ns:[0-9]+(/(.|[\r\n])*)?)", dropbox_path=True)
P_WRITE = TString(r"(/(.|[\r\n])*)|(ns:[0-9]+(/(.|[\r\n])*)?)", dropbox_path=True)
P_WRITE_OR_ID = TString(r"(/(.|[\r\n])*)|(ns:[0-9]+(/(.|[\r\n])*)?)|(id:.*)", dropbox_path=True)
REV = TString(r"[0-9a-f]+", min_length=9)
SHA256_HEX = TString(min_length=64, max_length=64)
TIMESTAMP = TString(r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")

WRITE_MODE = TUnion(add=None, overwrite=None, update=REV)
COMMIT_FIELDS = (
    ("path", P_WRITE_OR_ID, REQUIRED),
    ("mode", WRITE_MODE, ("add", None)),
    ("autorename", TBool(), False),
    ("client_modified", TNullable(TIMESTAMP), None),
    ("mute", TBool(), False),
    ("property_groups", TNullable(TAny()), None),
    ("strict_conflict", TBool(), False),
)
CURSOR = TStruct(("session_id", TString(), REQUIRED), ("offset", TUInt64(), REQUIRED))

ECHO_ARG = TStruct(("query", TString(max_length=500), ""))
GET_METADATA_ARG = TStruct(
    ("path", P_READ, REQUIRED),
    ("include_media_info", TBool(), False),
    ("include_deleted", TBool(), False),
    ("include_has_explicit_shared_members", TBool(), False),
    ("include_property_groups", TNullable(TAny()), None))
CREATE_FOLDER_ARG = TStruct(("path", P_WRITE, REQUIRED), ("autorename", TBool(), False))
DELETE_ARG = TStruct(("path", P_WRITE_OR_ID, REQUIRED), ("parent_rev", TNullable(REV), None))
DOWNLOAD_ARG = TStruct(("path", P_READ, REQUIRED), ("rev", TNullable(REV), None))
UPLOAD_ARG = TStruct(*(COMMIT_FIELDS + (("content_hash", TNullable(SHA256_HEX), None),)))
SESSION_START_ARG = TStruct(
    ("close", TBool(), False),
    ("session_type", TNullable(TUnion(sequential=None, concurrent=None)), None),
    ("content_hash", TNullable(SHA256_HEX), None))
SESSION_APPEND_ARG = TStruct(
    ("cursor", CURSOR, REQUIRED), ("close", TBool(), False),
    ("content_hash", TNullable(SHA256_HEX), None))
SESSION_FINISH_ARG = TStruct(
    ("cursor", CURSOR, REQUIRED), ("commit", TStruct(*COMMIT_FIELDS), REQUIRED),
    ("content_hash", TNullable(SHA256_HEX), None))


# --------------------------------------------------------------------------------------------
# Hashing


class ContentHasher:
    """Dropbox's content hash (SHA-256 of the SHA-256 of each 4 MiB block) and a plain SHA-256."""

    def __init__(self):
        self.blocks = hashlib.sha256()
        self.block = hashlib.sha256()
        self.block_fill = 0
        self.plain = hashlib.sha256()
        self.length = 0

    def update(self, data):
        self.plain.update(data)
        self.length += len(data)
        view = memoryview(data)
        while len(view):
            take = min(len(view), DROPBOX_HASH_BLOCK - self.block_fill)
            self.block.update(view[:take])
            self.block_fill += take
            view = view[take:]
            if self.block_fill == DROPBOX_HASH_BLOCK:
                self.blocks.update(self.block.digest())
                self.block = hashlib.sha256()
                self.block_fill = 0

    def content_hash(self):
        blocks = self.blocks.copy()
        if self.block_fill:
            blocks.update(self.block.digest())
        return blocks.hexdigest()


def hash_file(path):
    h = ContentHasher()
    with open(path, "rb") as f:
        while True:
            data = f.read(CHUNK)
            if not data:
                break
            h.update(data)
    return h


# --------------------------------------------------------------------------------------------
# The file store: Dropbox paths on disk


class Malformed(Exception):
    pass


def split_path(path):
    """'/A/b.txt' -> ['A', 'b.txt']; '/' -> []. Raises Malformed for empty, '.' or '..' parts."""
    if path == "/":
        return []
    parts = path[1:].split("/")
    for p in parts:
        try:
            encoded = p.encode("utf-8")
        except UnicodeEncodeError:
            raise Malformed(path)
        if p in ("", ".", "..") or "\0" in p or len(encoded) > 255:
            raise Malformed(path)
    return parts


def fold(name):
    return name.lower()


def timestamp(epoch):
    return time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(epoch)))


class Found:
    def __init__(self, disk, display, is_dir):
        self.disk = disk          # path on disk
        self.display = display    # the components as they are cased on disk
        self.is_dir = is_dir

    @property
    def path_display(self):
        return "/" + "/".join(self.display)

    @property
    def path_lower(self):
        return fold(self.path_display)


class Store:
    """Dropbox paths map to disk one to one under the root: "/Shows/Mon.zip" is ROOT/Shows/Mon.zip,
    with the case of the names on disk as the display case.  Lookups ignore case; a new name
    keeps the case it was given; writes into an existing folder or over an existing file keep
    the case on disk."""

    def __init__(self, root, state_dir):
        self.root = os.path.abspath(root)
        self.state_dir = state_dir
        self.lock = threading.RLock()
        self.ids = {}             # path_lower -> id
        self.hash_cache = {}      # disk path -> (stat key, content hash)
        self.client_modified = {}  # disk path -> (stat key, timestamp)
        self.staging_counter = 0

    # -- lookup

    def _child(self, disk_dir, name):
        """The on-disk name in disk_dir that matches name regardless of case, or None."""
        if os.path.lexists(os.path.join(disk_dir, name)):
            return name
        wanted = fold(name)
        try:
            with os.scandir(disk_dir) as it:
                matches = sorted(e.name for e in it if fold(e.name) == wanted)
        except (FileNotFoundError, NotADirectoryError):
            return None
        return matches[0] if matches else None

    def lookup(self, parts):
        """Found for existing parts, else (None, reason) with reason 'not_found' or 'file_ancestor'."""
        disk = self.root
        display = []
        for i, part in enumerate(parts):
            if not os.path.isdir(disk):
                return None, "file_ancestor"
            name = self._child(disk, part)
            if name is None:
                return None, "not_found"
            disk = os.path.join(disk, name)
            display.append(name)
        if not os.path.exists(disk):
            return None, "not_found"
        return Found(disk, display, os.path.isdir(disk)), None

    def lookup_arg(self, path):
        """Resolve a path argument (a "/" path or an "id:"); raises Malformed."""
        if path.startswith("id:"):
            with self.lock:
                for lower, ident in self.ids.items():
                    if ident == path:
                        found, _ = self.lookup(split_path(lower))
                        return found
            return None
        if not path.startswith("/"):
            return None   # rev: and ns: paths name nothing in this store
        found, _ = self.lookup(split_path(path))
        return found

    # -- metadata

    def _ident(self, found):
        with self.lock:
            key = found.path_lower
            if key not in self.ids:
                self.ids[key] = "id:" + base64.urlsafe_b64encode(secrets.token_bytes(16)).decode().rstrip("=")
            return self.ids[key]

    @staticmethod
    def _stat_key(st):
        return (st.st_ino, st.st_size, st.st_mtime_ns)

    def content_hash(self, disk, st):
        key = self._stat_key(st)
        with self.lock:
            cached = self.hash_cache.get(disk)
        if cached and cached[0] == key:
            return cached[1]
        value = hash_file(disk).content_hash()
        with self.lock:
            self.hash_cache[disk] = (key, value)
        return value

    def metadata(self, found, with_tag):
        st = os.stat(found.disk)
        md = {}
        if with_tag:
            md[".tag"] = "folder" if found.is_dir else "file"
        md["name"] = found.display[-1] if found.display else ""
        md["path_lower"] = found.path_lower
        md["path_display"] = found.path_display
        md["id"] = self._ident(found)
        if not found.is_dir:
            key = self._stat_key(st)
            with self.lock:
                cm = self.client_modified.get(found.disk)
            md["client_modified"] = cm[1] if cm and cm[0] == key else timestamp(st.st_mtime)
            md["server_modified"] = timestamp(st.st_mtime)
            md["rev"] = self.rev(st)
            md["size"] = st.st_size
            md["is_downloadable"] = True
            md["content_hash"] = self.content_hash(found.disk, st)
        return md

    def rev(self, st):
        return hashlib.sha1(("%d:%d:%d" % self._stat_key(st)).encode()).hexdigest()[:15]

    # -- writing

    def staging_path(self, prefix):
        with self.lock:
            self.staging_counter += 1
            n = self.staging_counter
        return os.path.join(self.state_dir, "%s-%d-%s" % (prefix, n, secrets.token_hex(4)))

    def _make_parents(self, parts):
        """Folders for all but the last part, created as needed; (disk dir, display parts)."""
        disk = self.root
        display = []
        for part in parts[:-1]:
            name = self._child(disk, part)
            if name is None:
                name = part
                os.mkdir(os.path.join(disk, name))
            elif not os.path.isdir(os.path.join(disk, name)):
                raise WriteConflict("file_ancestor")
            disk = os.path.join(disk, name)
            display.append(name)
        return disk, display

    def _free_name(self, disk_dir, name, conflicted):
        """Dropbox's automatic renaming: "a (1).txt", or "a (conflicted copy).txt"."""
        stem, dot, ext = name.rpartition(".")
        if not dot or not stem:
            stem, ext = name, ""
        for n in range(1, 10000):
            if conflicted:
                suffix = " (conflicted copy)" if n == 1 else " (conflicted copy %d)" % n
            else:
                suffix = " (%d)" % n
            candidate = stem + suffix + ("." + ext if ext else "")
            if self._child(disk_dir, candidate) is None:
                return candidate
        raise WriteConflict("file")

    def commit(self, staged, parts, mode, autorename, client_modified, content_hash):
        """Moves a staged file to its Dropbox path; returns Found. Raises WriteConflict."""
        if not parts:
            raise WriteConflict("folder")
        with self.lock:
            disk_dir, display = self._make_parents(parts)
            name = self._child(disk_dir, parts[-1])
            if name is None:
                name = parts[-1]
            else:
                target = os.path.join(disk_dir, name)
                if os.path.isdir(target):
                    if not autorename:
                        raise WriteConflict("folder")
                    name = self._free_name(disk_dir, name, False)
                else:
                    st = os.stat(target)
                    tag, rev = mode
                    same = st.st_size == os.stat(staged).st_size and \
                        self.content_hash(target, st) == content_hash
                    if tag == "add":
                        if same:
                            os.remove(staged)
                            return Found(target, display + [name], False)
                        if not autorename:
                            raise WriteConflict("file")
                        name = self._free_name(disk_dir, name, False)
                    elif tag == "update" and rev != self.rev(st):
                        if not autorename:
                            raise WriteConflict("file")
                        name = self._free_name(disk_dir, name, True)
            target = os.path.join(disk_dir, name)
            try:
                os.replace(staged, target)
            except OSError:
                shutil.move(staged, target)
            st = os.stat(target)
            self.hash_cache[target] = (self._stat_key(st), content_hash)
            if client_modified:
                self.client_modified[target] = (self._stat_key(st), client_modified)
            return Found(target, display + [name], False)

    def create_folder(self, parts, autorename):
        if not parts:
            raise WriteConflict("folder")
        with self.lock:
            disk_dir, display = self._make_parents(parts)
            name = self._child(disk_dir, parts[-1])
            if name is not None:
                if not autorename:
                    existing = os.path.join(disk_dir, name)
                    raise WriteConflict("folder" if os.path.isdir(existing) else "file")
                name = self._free_name(disk_dir, parts[-1], False)
            else:
                name = parts[-1]
            os.mkdir(os.path.join(disk_dir, name))
            return Found(os.path.join(disk_dir, name), display + [name], True)

    def delete(self, found):
        with self.lock:
            if found.is_dir:
                shutil.rmtree(found.disk)
            else:
                os.remove(found.disk)
            self.ids.pop(found.path_lower, None)
            self.hash_cache.pop(found.disk, None)


class WriteConflict(Exception):
    def __init__(self, kind):
        super().__init__(kind)
        self.kind = kind


# --------------------------------------------------------------------------------------------
# Upload sessions


class Session:
    def __init__(self, sid, path):
        self.sid = sid
        self.path = path
        self.size = 0
        self.closed = False
        self.hasher = ContentHasher()
        self.lock = threading.Lock()
        self.created = time.time()


class Sessions:
    def __init__(self, store):
        self.store = store
        self.lock = threading.Lock()
        self.items = {}

    def new(self):
        sid = "pid_upload_session:" + base64.urlsafe_b64encode(secrets.token_bytes(36)).decode()
        s = Session(sid, self.store.staging_path("session"))
        open(s.path, "wb").close()
        with self.lock:
            if len(self.items) >= MAX_SESSIONS:
                oldest = min(self.items.values(), key=lambda x: x.created)
                self.drop(oldest.sid)
            self.items[sid] = s
        return s

    def adopt(self, staged, hasher):
        """Turns the data of a failed upload into a session that a finish can commit."""
        s = self.new()
        os.replace(staged, s.path)
        s.size = hasher.length
        s.hasher = hasher
        return s

    def get(self, sid):
        with self.lock:
            return self.items.get(sid)

    def drop(self, sid):
        with self.lock:
            s = self.items.pop(sid, None)
        if s:
            try:
                os.remove(s.path)
            except OSError:
                pass

    def describe(self):
        with self.lock:
            return [{"session_id": s.sid, "offset": s.size, "closed": s.closed}
                    for s in self.items.values()]


# --------------------------------------------------------------------------------------------
# Tokens, faults and the request log


class Tokens:
    def __init__(self, app_key, app_secret, refresh_token, lifetime):
        self.app_key = app_key
        self.app_secret = app_secret
        self.refresh_token = refresh_token
        self.lifetime = lifetime
        self.refuse = False
        self.issued = {}   # access token -> expiry (epoch seconds)
        self.lock = threading.Lock()

    def issue(self):
        token = "sl." + base64.urlsafe_b64encode(secrets.token_bytes(48)).decode().rstrip("=")
        with self.lock:
            self.issued[token] = time.time() + self.lifetime
            lifetime = self.lifetime
        return token, lifetime

    def check(self, token):
        with self.lock:
            expiry = self.issued.get(token)
        if expiry is None:
            return "invalid_access_token"
        if time.time() >= expiry:
            return "expired_access_token"
        return None

    def expire_all(self):
        now = time.time()
        with self.lock:
            for t in self.issued:
                self.issued[t] = min(self.issued[t], now - 1)

    def describe(self):
        now = time.time()
        with self.lock:
            return [{"access_token": t, "expires_in": round(e - now, 3), "expired": now >= e}
                    for t, e in self.issued.items()]


FAULT_KINDS = ("429", "500", "503", "drop_mid_body", "stall", "no_length", "not_json")


class Faults:
    def __init__(self):
        self.lock = threading.Lock()
        self.pending = []

    def add(self, spec):
        route = spec.get("route")
        kind = str(spec.get("kind"))
        count = spec.get("count", 1)
        if not isinstance(route, str) or kind not in FAULT_KINDS or not isinstance(count, int) or count < 1:
            raise ValueError("fault needs a route, a kind out of %s and a positive count" % (FAULT_KINDS,))
        spec = dict(spec, kind=kind, count=count)
        with self.lock:
            self.pending.append(spec)

    def take(self, route):
        with self.lock:
            for f in self.pending:
                if f["route"] in (route, "*"):
                    f["count"] -= 1
                    if f["count"] == 0:
                        self.pending.remove(f)
                    return dict(f)
        return None

    def clear(self):
        with self.lock:
            self.pending = []

    def describe(self):
        with self.lock:
            return [dict(f) for f in self.pending]


class RequestLog:
    def __init__(self):
        self.lock = threading.Lock()
        self.entries = []
        self.seq = 0
        self.dropped = 0

    def start(self, entry):
        with self.lock:
            self.seq += 1
            entry["seq"] = self.seq
            self.entries.append(entry)
            if len(self.entries) > MAX_LOG_ENTRIES:
                self.entries.pop(0)
                self.dropped += 1

    def snapshot(self, route=None, since=0):
        with self.lock:
            return [dict(e) for e in self.entries
                    if e["seq"] > since and (route is None or e["route"] == route)]

    def reset(self):
        with self.lock:
            self.entries = []
            self.dropped = 0


# --------------------------------------------------------------------------------------------
# Request bodies


class _LineRecorder:
    """Wraps the input while the headers are parsed, to keep their raw lines."""

    def __init__(self, inner):
        self.inner = inner
        self.lines = []

    def readline(self, *args):
        line = self.inner.readline(*args)
        self.lines.append(line)
        return line

    def __getattr__(self, name):
        return getattr(self.inner, name)


class Body:
    """The request body, read on demand from Content-Length or chunked framing."""

    def __init__(self, handler, length, chunked):
        self.h = handler
        self.length = length
        self.chunked = chunked
        self.received = 0
        self.complete = (not chunked) and not length
        self.broken = False
        self.sha = hashlib.sha256()
        self.text = bytearray()
        self._chunk_left = 0
        self._chunk_done = False

    @property
    def pending(self):
        return not self.complete

    def _take(self, data):
        self.received += len(data)
        self.sha.update(data)
        if len(self.text) <= LOG_BODY_TEXT_LIMIT:
            self.text += data[:LOG_BODY_TEXT_LIMIT + 1 - len(self.text)]
        return data

    def _fail(self):
        self.broken = True
        self.complete = True
        raise ClientGone()

    def read(self, limit=CHUNK):
        """Up to limit bytes; b"" at the end of the body."""
        if self.complete:
            return b""
        self.h.send_continue()
        rfile = self.h.rfile
        try:
            if not self.chunked:
                want = min(limit, self.length - self.received)
                data = rfile.read(want)
                if len(data) < want:
                    self._fail()
                self._take(data)
                if self.received == self.length:
                    self.complete = True
                return data
            while self._chunk_left == 0:
                if self._chunk_done:
                    line = rfile.readline(65537)
                    if line != b"\r\n":
                        self._fail()
                    self._chunk_done = False
                line = rfile.readline(65537)
                if not line.endswith(b"\n"):
                    self._fail()
                try:
                    size = int(line.split(b";", 1)[0].strip(), 16)
                except ValueError:
                    self._fail()
                if size < 0:
                    self._fail()
                if size == 0:
                    while True:   # trailers up to the empty line
                        t = rfile.readline(65537)
                        if not t or not t.endswith(b"\n"):
                            self._fail()
                        if t in (b"\r\n", b"\n"):
                            break
                    self.complete = True
                    return b""
                self._chunk_left = size
            data = rfile.read(min(limit, self._chunk_left))
            if not data:
                self._fail()
            self._chunk_left -= len(data)
            if self._chunk_left == 0:
                self._chunk_done = True
            return self._take(data)
        except (OSError, ssl.SSLError):
            self._fail()

    def read_all(self, maximum):
        out = bytearray()
        while True:
            data = self.read()
            if not data:
                return bytes(out)
            out += data
            if len(out) > maximum:
                raise BadRequest("request body too large")

    def drain(self, limit=MAX_DRAIN):
        """Reads and discards the rest; False when the rest is too long to wait for."""
        while not self.complete:
            if self.received > limit:
                return False
            self.read()
        return True


# --------------------------------------------------------------------------------------------
# The HTTP handler


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "envoy"
    sys_version = ""
    timeout = SOCKET_TIMEOUT

    # -- connection set-up: the TLS handshake runs in the connection's own thread

    def setup(self):
        self.tls_ok = True
        try:
            self.request.settimeout(30)
            self.request.do_handshake()
        except (ssl.SSLError, OSError) as e:
            self.tls_ok = False
            if self.server.verbose:
                log_err("TLS handshake failed: %s" % e)
        super().setup()

    def handle(self):
        if not self.tls_ok:
            self.close_connection = True
            return
        try:
            super().handle()
        except (ConnectionError, ssl.SSLError, socket.timeout, ClientGone):
            self.close_connection = True

    def finish(self):
        try:
            super().finish()
        except (OSError, ssl.SSLError):
            pass

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if self.server.verbose:
            log_err("%s %s" % (self.address_string(), fmt % args))

    # -- keep the raw header lines and hold back "100 Continue" until the body is wanted

    def parse_request(self):
        self.expect_pending = False
        real = self.rfile
        self.rfile = _LineRecorder(real)
        try:
            return super().parse_request()
        finally:
            self.raw_header_lines = [l for l in self.rfile.lines if l not in (b"\r\n", b"\n", b"")]
            self.rfile = real

    def handle_expect_100(self):
        self.expect_pending = True
        return True

    def send_continue(self):
        if getattr(self, "expect_pending", False):
            self.expect_pending = False
            self.wfile.write(b"HTTP/1.1 100 Continue\r\n\r\n")

    def header_values(self, name):
        wanted = name.lower()
        return [v for n, v, _ in self.header_list if n.lower() == wanted]

    def header(self, name, default=None):
        values = self.header_values(name)
        return values[0] if values else default

    # -- every method comes here

    def do_POST(self):
        self.dispatch()

    do_GET = do_PUT = do_DELETE = do_PATCH = do_HEAD = do_OPTIONS = do_POST

    def dispatch(self):
        self.response_fault = None
        self.answered_status = None
        self.header_list = []
        self.entry = None
        for raw in self.raw_header_lines:
            line = raw.rstrip(b"\r\n").decode("latin-1")
            name, _, value = line.partition(":")
            self.header_list.append((name, value.strip(" \t"), line))
        target = self.path
        self.route = urllib.parse.urlsplit(target).path

        control = self.route.startswith("/__control/")
        try:
            self.body = self.make_body()
        except BadRequest as e:
            self.close_connection = True
            self.send_text(400, str(e))
            return
        if not control:
            self.entry = {
                "method": self.command, "path": target, "route": self.route,
                "version": self.request_version,
                "headers": [{"name": n, "value": v, "line": l} for n, v, l in self.header_list],
                "in_flight": True, "status": None, "fault": None,
                "time": time.time(), "body_length": 0, "body_sha256": None,
                "body_complete": False, "chunked": False, "body": None, "body_b64": None,
            }
            self.server.log.start(self.entry)
        try:
            try:
                if control:
                    self.control(self.route[len("/__control/"):])
                else:
                    self.serve_api()
            except BadRequest as e:
                self.answer_error(lambda: self.send_text(400, str(e)))
            except ApiError as e:
                self.answer_error(lambda: self.send_json(e.status, e.body, e.headers))
            except (ClientGone, ConnectionError, ssl.SSLError, socket.timeout):
                raise
            except Exception:
                import traceback
                log_err("internal error on %s %s:\n%s" % (self.command, target, traceback.format_exc()))
                if self.answered_status is None:
                    self.close_connection = True
                    self.send_text(500, "internal error of the local Dropbox service")
        except (ClientGone, ConnectionError, ssl.SSLError, socket.timeout):
            self.close_connection = True
        finally:
            if self.entry is not None:
                self.close_entry()
                self.entry["in_flight"] = False

    def make_body(self):
        te = self.header_values("Transfer-Encoding")
        cl = self.header_values("Content-Length")
        chunked = bool(te)
        if te and (len(te) > 1 or te[0].lower() != "chunked"):
            raise BadRequest("unsupported Transfer-Encoding")
        if te and cl:
            raise BadRequest("both Content-Length and Transfer-Encoding")
        length = 0
        if cl:
            if len(set(cl)) > 1 or not cl[0].isdigit():
                raise BadRequest("bad Content-Length")
            length = int(cl[0])
        return Body(self, length, chunked)

    def close_entry(self):
        e = self.entry
        b = self.body
        e["body_length"] = b.received
        e["body_sha256"] = b.sha.hexdigest()
        e["body_complete"] = b.complete and not b.broken
        e["chunked"] = b.chunked
        if b.received <= LOG_BODY_TEXT_LIMIT:
            e["body"] = bytes(b.text).decode("utf-8", "replace")
            e["body_b64"] = base64.b64encode(bytes(b.text)).decode()
        if e["status"] is None:
            e["status"] = self.answered_status

    def answer_error(self, send):
        """Answers before the body was read: read it off first, or close when that cannot be."""
        if self.body.pending:
            if self.expect_pending or not self.body.drain():
                self.close_connection = True
        send()

    # -- writing answers

    def _start(self, status, headers, length):
        """Status line and headers; length None sends no Content-Length (chunked or close)."""
        self.answered_status = status
        if self.entry is not None:
            self.close_entry()
        fault = self.response_fault
        if self.body.pending:
            # An answer before the whole request was read: the connection cannot be reused.
            self.close_connection = True
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        mode = "length"
        if length is None or (fault and fault["kind"] == "no_length"):
            if fault and fault.get("mode") == "close" or self.request_version != "HTTP/1.1":
                mode = "close"
            else:
                mode = "chunked"
        if mode == "length":
            self.send_header("Content-Length", str(length))
        elif mode == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
        if mode == "close" or self.close_connection:
            self.close_connection = True
            self.send_header("Connection", "close")
        self.end_headers()
        return mode

    def _write(self, mode, data):
        if not data:
            return
        if mode == "chunked":
            self.wfile.write(b"%x\r\n" % len(data) + bytes(data) + b"\r\n")
        else:
            self.wfile.write(data)

    def _end(self, mode):
        if mode == "chunked":
            self.wfile.write(b"0\r\n\r\n")

    def send_stream(self, status, headers, length, chunks):
        """Sends a body given as an iterator of byte blocks, applying a response fault."""
        fault = self.response_fault
        mode = self._start(status, headers, length)
        cut = None
        if fault and fault["kind"] in ("drop_mid_body", "stall"):
            default = (length or 0) // 2 if fault["kind"] == "drop_mid_body" else min((length or 0) // 2, 65536)
            cut = fault.get("after_bytes", default)
        sent = 0
        try:
            for block in chunks:
                if cut is not None and sent + len(block) >= cut:
                    self._write(mode, block[:max(0, cut - sent)])
                    self.cut_connection(fault)
                    return
                self._write(mode, block)
                sent += len(block)
            if cut is not None:
                self.cut_connection(fault)
                return
            self._end(mode)
        except (OSError, ssl.SSLError):
            raise ClientGone()

    def send_json(self, status, obj, headers=()):
        data = json.dumps(obj, ensure_ascii=False).encode("utf-8")
        self.send_stream(status, [("Content-Type", "application/json")] + list(headers),
                         len(data), [data])

    def send_text(self, status, text, content_type="text/plain; charset=utf-8", headers=()):
        data = text.encode("utf-8")
        self.send_stream(status, [("Content-Type", content_type)] + list(headers), len(data), [data])

    def cut_connection(self, fault):
        """Ends a faulty answer: at once (drop), or after holding the connection (stall)."""
        if self.entry is not None:
            self.entry["fault"] = fault["kind"]
        try:
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            pass
        if fault["kind"] == "stall":
            seconds = min(float(fault.get("seconds", 40)), MAX_STALL_SECONDS)
            self.server.stopping.wait(seconds)
        self.close_connection = True
        try:
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        raise ClientGone()

    # -- the API

    ROUTES = {
        "/oauth2/token": ("token", None, None),
        "/2/check/user": ("rpc", ECHO_ARG, "route_check_user"),
        "/2/files/get_metadata": ("rpc", GET_METADATA_ARG, "route_get_metadata"),
        "/2/files/create_folder_v2": ("rpc", CREATE_FOLDER_ARG, "route_create_folder"),
        "/2/files/delete_v2": ("rpc", DELETE_ARG, "route_delete"),
        "/2/files/download": ("download", DOWNLOAD_ARG, "route_download"),
        "/2/files/upload": ("upload", UPLOAD_ARG, "route_upload"),
        "/2/files/upload_session/start": ("upload", SESSION_START_ARG, "route_session_start"),
        "/2/files/upload_session/append_v2": ("upload", SESSION_APPEND_ARG, "route_session_append"),
        "/2/files/upload_session/finish": ("upload", SESSION_FINISH_ARG, "route_session_finish"),
    }

    def serve_api(self):
        route = self.ROUTES.get(self.route)
        self.api_name = self.route[3:] if self.route.startswith("/2/") else self.route.lstrip("/")
        if route is None:
            raise BadRequest('Unknown API function: "%s"' % self.api_name)
        style, arg_type, handler = route
        fault = self.server.faults.take(self.route)
        if fault:
            self.entry["fault"] = fault["kind"]
            if self.apply_fault(fault, style):
                return
        if self.command != "POST":
            raise BadRequest('Error in call to API function "%s": Expecting HTTP POST, got %s'
                             % (self.api_name, self.command))
        if style == "token":
            return self.route_token()
        self.authenticate()
        if style == "rpc":
            arg = self.rpc_arg(arg_type)
        else:
            arg = self.header_arg(arg_type, UPLOAD_TYPES if style == "upload" else DOWNLOAD_TYPES)
        getattr(self, handler)(arg)

    def apply_fault(self, fault, style):
        """Faults answered instead of the route return True; the others shape the answer."""
        kind = fault["kind"]
        if kind == "429":
            retry = int(fault.get("retry_after", 1))
            reason = fault.get("reason", "too_many_requests")
            self.body.drain() or setattr(self, "close_connection", True)
            if fault.get("plain"):
                self.send_text(429, "Too many requests", headers=[("Retry-After", str(retry))])
            else:
                self.send_json(429, {"error_summary": reason + "/" + summary_tail(),
                                     "error": {"reason": {".tag": reason}, "retry_after": retry}},
                               [("Retry-After", str(retry))])
            return True
        if kind in ("500", "503"):
            self.body.drain() or setattr(self, "close_connection", True)
            title = "Internal Server Error" if kind == "500" else "Service Unavailable"
            self.send_text(int(kind), "<html><head><title>%s</title></head><body><h1>%s</h1></body></html>\n"
                           % (title, title), "text/html")
            return True
        if kind == "not_json":
            self.body.drain() or setattr(self, "close_connection", True)
            self.send_text(200, "<html><body>Service temporarily rerouted</body></html>\n", "text/html")
            return True
        phase = fault.get("phase")
        if phase is None:
            phase = "request" if style == "upload" and kind in ("drop_mid_body", "stall") and \
                (self.body.chunked or self.body.length > 0) else "response"
        if phase == "request" and kind in ("drop_mid_body", "stall"):
            declared = self.body.length if not self.body.chunked else 2 * 65536
            cut = fault.get("after_bytes", declared // 2)
            while self.body.received < cut and not self.body.complete:
                self.body.read(min(CHUNK, cut - self.body.received))
            self.cut_connection(fault)
        self.response_fault = fault
        return False

    # -- checks shared by the routes

    def authenticate(self):
        values = self.header_values("Authorization")
        if not values:
            raise BadRequest('Error in call to API function "%s": Must provide HTTP header '
                             '"Authorization" or URL parameter "authorization".' % self.api_name)
        m = re.fullmatch(r"Bearer ([A-Za-z0-9._~+/=-]+)", values[0]) if len(values) == 1 else None
        if not m:
            raise BadRequest('Error in call to API function "%s": Invalid authorization value in '
                             'HTTP header "Authorization": "%s".  Expecting "Bearer <oauth2-access-token>".'
                             % (self.api_name, ", ".join(values)))
        problem = self.server.tokens.check(m.group(1))
        if problem:
            raise auth_error(problem)

    def check_content_type(self, allowed):
        values = self.header_values("Content-Type")
        value = values[0] if len(values) == 1 else ("" if not values else ", ".join(values))
        if value.lower() not in allowed or len(values) > 1:
            raise BadRequest('Error in call to API function "%s": Bad HTTP "Content-Type" header: "%s".  '
                             'Expecting one of %s.' % (self.api_name, value,
                                                       ", ".join('"%s"' % a for a in allowed if a)))

    def rpc_arg(self, arg_type):
        self.check_content_type(RPC_TYPES)
        raw = self.body.read_all(MAX_SMALL_BODY)
        try:
            arg = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            raise BadRequest('Error in call to API function "%s": request body: could not decode input as JSON'
                             % self.api_name)
        try:
            return arg_type.check(arg, "")
        except ArgError as e:
            raise BadRequest('Error in call to API function "%s": request body: %s' % (self.api_name, e))

    def header_arg(self, arg_type, content_types):
        values = self.header_values("Dropbox-API-Arg")
        if not values:
            raise BadRequest('Error in call to API function "%s": Must provide HTTP header "Dropbox-API-Arg" '
                             'or URL parameter "arg".' % self.api_name)
        if len(values) > 1:
            raise BadRequest('Error in call to API function "%s": Duplicate HTTP header "Dropbox-API-Arg".'
                             % self.api_name)
        self.check_content_type(content_types)
        raw = values[0]
        # The header must be "HTTP header safe": ASCII only, 0x7F escaped as well.
        try:
            if any(ord(c) > 0x7E for c in raw):
                raise ValueError("not header safe")
            arg = json.loads(raw)
        except ValueError:
            raise BadRequest('Error in call to API function "%s": HTTP header "Dropbox-API-Arg": '
                             'could not decode input as JSON' % self.api_name)
        try:
            return arg_type.check(arg, "")
        except ArgError as e:
            raise BadRequest('Error in call to API function "%s": HTTP header "Dropbox-API-Arg": %s'
                             % (self.api_name, e))

    def parts_or_error(self, path, tags):
        try:
            return split_path(path)
        except Malformed:
            raise route_error(tags + ["malformed_path"])

    def lookup_or_error(self, path, tags):
        """Found for a path argument; 409 <tags>/not_found (or malformed_path) otherwise."""
        if path.startswith("/"):
            self.parts_or_error(path, tags)
        try:
            found = self.server.store.lookup_arg(path)
        except Malformed:
            raise route_error(tags + ["malformed_path"])
        if found is None:
            raise route_error(tags + ["not_found"])
        return found

    def declared_too_large(self):
        return not self.body.chunked and self.body.length > MAX_PAYLOAD

    # -- token

    def route_token(self):
        ct = (self.header("Content-Type") or "").split(";")[0].strip().lower()
        raw = self.body.read_all(MAX_SMALL_BODY)
        form = {}
        if ct == "application/x-www-form-urlencoded":
            form = urllib.parse.parse_qs(raw.decode("utf-8", "replace"), keep_blank_values=True)
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query, keep_blank_values=True)
        for k, v in query.items():
            form.setdefault(k, v)

        def field(name):
            v = form.get(name)
            if v is not None and len(v) > 1:
                raise ApiError(400, {"error": "invalid_request",
                                     "error_description": "duplicate parameter: %s" % name})
            return v[0] if v else None

        tokens = self.server.tokens
        auth = self.header_values("Authorization")
        key = secret = None
        if auth:
            m = re.fullmatch(r"Basic ([A-Za-z0-9+/=]+)", auth[0]) if len(auth) == 1 else None
            try:
                key, _, secret = base64.b64decode(m.group(1), validate=True).decode("utf-8").partition(":")
            except (AttributeError, ValueError, UnicodeDecodeError):
                raise ApiError(400, {"error": "invalid_client",
                                     "error_description": "Invalid client_id or client_secret"})
            if field("client_id") is not None or field("client_secret") is not None:
                raise ApiError(400, {"error": "invalid_request",
                                     "error_description": "multiple client authentication methods"})
        else:
            key, secret = field("client_id"), field("client_secret")
            if key is None:
                raise ApiError(400, {"error": "invalid_request",
                                     "error_description": "No auth function available for given request"})
        if key != tokens.app_key or secret != tokens.app_secret:
            raise ApiError(400, {"error": "invalid_client",
                                 "error_description": "Invalid client_id or client_secret"})
        grant = field("grant_type")
        if grant is None:
            raise ApiError(400, {"error": "invalid_request", "error_description": "No grant type"})
        if grant != "refresh_token":
            raise ApiError(400, {"error": "unsupported_grant_type",
                                 "error_description": "unsupported grant type: %s" % grant})
        refresh = field("refresh_token")
        if refresh is None:
            raise ApiError(400, {"error": "invalid_request", "error_description": "No refresh token"})
        if tokens.refuse or refresh != tokens.refresh_token:
            raise ApiError(400, {"error": "invalid_grant",
                                 "error_description": "refresh token is invalid or revoked"})
        token, lifetime = tokens.issue()
        self.send_json(200, {"access_token": token, "token_type": "bearer", "expires_in": lifetime})

    # -- RPC routes

    def route_check_user(self, arg):
        self.send_json(200, {"result": arg["query"]})

    def route_get_metadata(self, arg):
        path = arg["path"]
        if path == "/":
            raise BadRequest('Error in call to API function "%s": request body: path: '
                             'The root folder is unsupported.' % self.api_name)
        found = self.lookup_or_error(path, ["path"])
        self.send_json(200, self.server.store.metadata(found, with_tag=True))

    def route_create_folder(self, arg):
        store = self.server.store
        if not arg["path"].startswith("/"):
            raise route_error(["path", "malformed_path"])
        parts = self.parts_or_error(arg["path"], ["path"])
        try:
            found = store.create_folder(parts, arg["autorename"])
        except WriteConflict as e:
            raise route_error(["path", "conflict", e.kind])
        self.send_json(200, {"metadata": store.metadata(found, with_tag=False)})

    def route_delete(self, arg):
        store = self.server.store
        if arg["path"] == "/":
            raise route_error(["path_lookup", "malformed_path"])
        found = self.lookup_or_error(arg["path"], ["path_lookup"])
        md = store.metadata(found, with_tag=True)
        if arg["parent_rev"] is not None and (found.is_dir or md.get("rev") != arg["parent_rev"]):
            raise route_error(["path_write", "conflict", "folder" if found.is_dir else "file"])
        store.delete(found)
        self.send_json(200, {"metadata": md})

    # -- content routes

    def route_download(self, arg):
        store = self.server.store
        self.body.drain()
        found = self.lookup_or_error(arg["path"], ["path"])
        if found.is_dir:
            raise route_error(["path", "not_file"])
        with store.lock:
            f = open(found.disk, "rb")   # the open file stays whole if it is replaced meanwhile
        with f:
            md = store.metadata(found, with_tag=False)
            size = os.fstat(f.fileno()).st_size
            result = json.dumps(md, ensure_ascii=True).replace("\x7f", "\\u007f")

            def blocks():
                while True:
                    data = f.read(CHUNK)
                    if not data:
                        return
                    yield data
            self.send_stream(200, [("Content-Type", "application/octet-stream"),
                                   ("Dropbox-API-Result", result)], size, blocks())

    def receive_into(self, f, hasher, limit):
        """Streams the request body into f; False when it went beyond limit (the rest is read off)."""
        while True:
            data = self.body.read()
            if not data:
                return True
            if hasher.length + len(data) > limit:
                self.body.drain() or setattr(self, "close_connection", True)
                return False
            f.write(data)
            hasher.update(data)

    def route_upload(self, arg):
        store = self.server.store
        path = arg["path"]
        if not path.startswith("/"):
            raise route_error(["path", "malformed_path"],
                              error={".tag": "path", "reason": {".tag": "malformed_path"}, "upload_session_id": ""})
        parts = self.parts_or_error(path, ["path"])
        if self.declared_too_large():
            raise route_error(["payload_too_large"])
        staged = store.staging_path("upload")
        hasher = ContentHasher()
        try:
            with open(staged, "wb") as f:
                ok = self.receive_into(f, hasher, MAX_PAYLOAD)
            if not ok:
                raise route_error(["payload_too_large"])
            if arg["content_hash"] and arg["content_hash"] != hasher.content_hash():
                raise route_error(["content_hash_mismatch"])
            try:
                found = store.commit(staged, parts, arg["mode"], arg["autorename"],
                                     arg["client_modified"], hasher.content_hash())
            except WriteConflict as e:
                session = self.server.sessions.adopt(staged, hasher)
                raise route_error(["path", "conflict", e.kind], error={
                    ".tag": "path", "reason": tagged(["conflict", e.kind]),
                    "upload_session_id": session.sid})
        finally:
            if os.path.exists(staged):
                os.remove(staged)
        self.send_json(200, store.metadata(found, with_tag=False))

    def route_session_start(self, arg):
        sessions = self.server.sessions
        if self.declared_too_large():
            raise route_error(["payload_too_large"])
        s = sessions.new()
        with s.lock:
            try:
                with open(s.path, "ab") as f:
                    ok = self.receive_into(f, s.hasher, MAX_PAYLOAD)
            except ClientGone:
                sessions.drop(s.sid)
                raise
            if not ok:
                sessions.drop(s.sid)
                raise route_error(["payload_too_large"])
            if arg["content_hash"] and arg["content_hash"] != s.hasher.content_hash():
                sessions.drop(s.sid)
                raise route_error(["content_hash_mismatch"])
            s.size = s.hasher.length
            s.closed = arg["close"]
        self.send_json(200, {"session_id": s.sid})

    def append_to_session(self, s, offset, prefix, content_hash):
        """Checks the offset and appends the body; raises the route's error."""
        if s.closed and prefix == []:
            raise route_error(prefix + ["closed"])
        if offset != s.size:
            raise route_error(prefix + ["incorrect_offset"], {"correct_offset": s.size})
        if self.declared_too_large():
            raise route_error(["payload_too_large"])
        before = s.hasher.length
        saved = s.hasher
        probe = ContentHasher()
        fresh = _CopyHasher(saved, probe)
        try:
            with open(s.path, "ab") as f:
                ok = self.receive_into(f, fresh, MAX_PAYLOAD + before)
        except ClientGone:
            self._rewind(s, before, saved)
            raise
        if not ok:
            self._rewind(s, before, saved)
            raise route_error(["payload_too_large"])
        if content_hash and content_hash != probe.content_hash():
            self._rewind(s, before, saved)
            raise route_error(["content_hash_mismatch"])
        s.hasher = fresh.main
        s.size = s.hasher.length

    @staticmethod
    def _rewind(s, size, saved):
        with open(s.path, "ab") as f:
            f.truncate(size)
        s.hasher = saved
        s.size = size

    def route_session_append(self, arg):
        cursor = arg["cursor"]
        s = self.server.sessions.get(cursor["session_id"])
        if s is None:
            raise route_error(["not_found"])
        with s.lock:
            self.append_to_session(s, cursor["offset"], [], arg["content_hash"])
            if arg["close"]:
                s.closed = True
        self.send_json(200, None)

    def route_session_finish(self, arg):
        store = self.server.store
        cursor, commit = arg["cursor"], arg["commit"]
        sessions = self.server.sessions
        s = sessions.get(cursor["session_id"])
        if s is None:
            raise route_error(["lookup_failed", "not_found"])
        if not commit["path"].startswith("/"):
            raise route_error(["path", "malformed_path"])
        parts = self.parts_or_error(commit["path"], ["path"])
        with s.lock:
            if s.size != cursor["offset"]:
                raise route_error(["lookup_failed", "incorrect_offset"], {"correct_offset": s.size})
            if s.closed and (self.body.chunked or self.body.length):
                raise route_error(["lookup_failed", "closed"])
            self.append_to_session(s, cursor["offset"], ["lookup_failed"], arg["content_hash"])
            try:
                found = store.commit(s.path, parts, commit["mode"], commit["autorename"],
                                     commit["client_modified"], s.hasher.content_hash())
            except WriteConflict as e:
                raise route_error(["path", "conflict", e.kind])
            sessions.drop(s.sid)
        self.send_json(200, store.metadata(found, with_tag=False))

    # -- control

    def control(self, verb):
        srv = self.server
        try:
            raw = self.body.read_all(MAX_SMALL_BODY)
            arg = json.loads(raw.decode("utf-8")) if raw.strip() else {}
            if not isinstance(arg, dict):
                raise ValueError("the argument must be a JSON object")
            result = self.control_verb(srv, verb, arg)
        except (ValueError, KeyError, TypeError) as e:
            self.send_json(400, {"error": str(e)})
            return
        self.send_json(200, result if result is not None else {"ok": True})

    def control_verb(self, srv, verb, arg):
        if verb == "requests":
            entries = srv.log.snapshot(arg.get("route"), arg.get("since", 0))
            return {"requests": entries, "dropped": srv.log.dropped}
        if verb == "reset_log":
            srv.log.reset()
            return None
        if verb == "expire_token":
            srv.tokens.expire_all()
            return None
        if verb == "refuse_refresh":
            srv.tokens.refuse = bool(arg.get("on", True))
            return None
        if verb == "token_lifetime":
            srv.tokens.lifetime = int(arg["seconds"])
            return None
        if verb == "fault":
            srv.faults.add(arg)
            return None
        if verb == "clear_faults":
            srv.faults.clear()
            return None
        if verb == "state":
            return {"access_tokens": srv.tokens.describe(), "refuse_refresh": srv.tokens.refuse,
                    "faults": srv.faults.describe(), "sessions": srv.sessions.describe(),
                    "root": srv.store.root}
        if verb == "put_file":
            return self.control_put_file(srv, arg)
        if verb == "get_file":
            return self.control_get_file(srv, arg)
        if verb == "shutdown":
            threading.Thread(target=srv.stop, daemon=True).start()
            return None
        raise ValueError("unknown control verb: %s" % verb)

    def control_put_file(self, srv, arg):
        path = arg["path"]
        if not isinstance(path, str) or not path.startswith("/"):
            raise ValueError("path must start with /")
        if "data_b64" in arg:
            data = base64.b64decode(arg["data_b64"])
        else:
            data = str(arg.get("data", "")).encode("utf-8")
        staged = srv.store.staging_path("put")
        with open(staged, "wb") as f:
            f.write(data)
        hasher = ContentHasher()
        hasher.update(data)
        try:
            found = srv.store.commit(staged, split_path(path), ("overwrite", None), False, None,
                                     hasher.content_hash())
        except (WriteConflict, Malformed) as e:
            os.remove(staged)
            raise ValueError("cannot put %s: %s" % (path, e))
        return srv.store.metadata(found, with_tag=True)

    def control_get_file(self, srv, arg):
        try:
            found = srv.store.lookup_arg(arg["path"])
        except Malformed:
            found = None
        if found is None:
            return {"exists": False}
        md = srv.store.metadata(found, with_tag=True)
        md["exists"] = True
        md["disk_path"] = found.disk
        if not found.is_dir:
            h = hash_file(found.disk)
            md["sha256"] = h.plain.hexdigest()
            if h.length <= MAX_SMALL_BODY:
                with open(found.disk, "rb") as f:
                    md["data_b64"] = base64.b64encode(f.read()).decode()
        return md


class _CopyHasher:
    """Feeds the session's running hash and the hash of this request's data together."""

    def __init__(self, saved, probe):
        self.main = ContentHasher()
        # carry the state of the saved hasher over without touching it (it is the rewind point)
        self.main.blocks = saved.blocks.copy()
        self.main.block = saved.block.copy()
        self.main.block_fill = saved.block_fill
        self.main.plain = saved.plain.copy()
        self.main.length = saved.length
        self.probe = probe

    @property
    def length(self):
        return self.main.length

    def update(self, data):
        self.main.update(data)
        self.probe.update(data)


# --------------------------------------------------------------------------------------------
# The server


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64

    def __init__(self, port, context, store, sessions, tokens, verbose):
        self.context = context
        self.store = store
        self.sessions = sessions
        self.tokens = tokens
        self.faults = Faults()
        self.log = RequestLog()
        self.verbose = verbose
        self.stopping = threading.Event()
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        sock, addr = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def verify_request(self, request, client_address):
        if client_address[0] != "127.0.0.1" or not self.slots.acquire(blocking=False):
            return False
        return True

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()

    def handle_error(self, request, client_address):
        error = sys.exc_info()[1]
        if self.verbose or not isinstance(error, (ConnectionError, ssl.SSLError, socket.timeout, ClientGone)):
            super().handle_error(request, client_address)

    def stop(self):
        if not self.stopping.is_set():
            self.stopping.set()
            self.shutdown()


def watch(server, parent_pid, deadline):
    """Stops the service when its parent is gone or its lifetime is over."""
    first_ppid = os.getppid()
    while not server.stopping.wait(0.5):
        gone = os.getppid() != first_ppid   # reparented: the parent died
        if parent_pid > 1:
            try:
                os.kill(parent_pid, 0)
            except ProcessLookupError:
                gone = True
            except PermissionError:
                pass
        if gone or time.monotonic() > deadline:
            log_err("stopping: %s" % ("parent is gone" if gone else "lifetime is over"))
            server.stop()
            return


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--root", required=True, help="folder that holds the Dropbox files")
    ap.add_argument("--port", type=int, default=0, help="port on 127.0.0.1; 0 picks a free one")
    ap.add_argument("--cert", required=True)
    ap.add_argument("--key", required=True)
    ap.add_argument("--ready-file", help="the port is written here once the service listens")
    ap.add_argument("--app-key", default="testappkey00001")
    ap.add_argument("--app-secret", default="testappsecret01")
    ap.add_argument("--refresh-token", default="test-refresh-token")
    ap.add_argument("--token-lifetime", type=int, default=14400, help="expires_in of new tokens")
    ap.add_argument("--state-dir", help="where upload sessions are staged (default: a private temporary folder)")
    ap.add_argument("--parent-pid", type=int, default=os.getppid(),
                    help="stop when this process is gone (default: the parent)")
    ap.add_argument("--max-lifetime", type=float, default=3600, help="seconds before the service stops itself")
    ap.add_argument("--verbose", action="store_true")
    args = ap.parse_args(argv)

    os.makedirs(args.root, exist_ok=True)
    own_state = args.state_dir is None
    state_dir = args.state_dir or tempfile.mkdtemp(
        prefix=".dropbox-service-state-", dir=os.path.dirname(os.path.abspath(args.root)))
    os.makedirs(state_dir, exist_ok=True)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    context.set_alpn_protocols(["http/1.1"])

    store = Store(args.root, state_dir)
    tokens = Tokens(args.app_key, args.app_secret, args.refresh_token, args.token_lifetime)
    server = Server(args.port, context, store, Sessions(store), tokens, args.verbose)
    port = server.server_address[1]

    def on_signal(signum, frame):
        threading.Thread(target=server.stop, daemon=True).start()
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    threading.Thread(target=watch, args=(server, args.parent_pid, time.monotonic() + args.max_lifetime),
                     daemon=True).start()
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            f.write("%d\n" % port)
        os.replace(tmp, args.ready_file)
    if args.verbose:
        log_err("listening on 127.0.0.1:%d, root %s" % (port, store.root))
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.stopping.set()
        server.server_close()
        if own_state:
            shutil.rmtree(state_dir, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
