"""The files of the service on disk, and its upload sessions."""

import base64
import hashlib
import os
import secrets
import shutil
import threading
import time

CHUNK = 1 << 20                       # bytes moved per read or write
DROPBOX_HASH_BLOCK = 4 * 1024 * 1024  # block size of Dropbox's content hash
MAX_SESSIONS = 1000


# --------------------------------------------------------------------------------------------
# Hashing


class ContentHasher:
    """Dropbox's content hash (SHA-256 of the SHA-256 of each 4 MiB block), and on request a
    plain SHA-256 as well."""

    def __init__(self, plain=False):
        self.blocks = hashlib.sha256()
        self.block = hashlib.sha256()
        self.block_fill = 0
        self.plain = hashlib.sha256() if plain else None
        self.length = 0

    def update(self, data):
        if self.plain is not None:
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


def hash_file(path, plain=False):
    h = ContentHasher(plain)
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



class ChainedHasher:
    """Feeds the session's running hash and the hash of this request's data together."""

    def __init__(self, saved, probe):
        self.main = ContentHasher()
        # carry the state of the saved hasher over without touching it (it is the rewind point)
        self.main.blocks = saved.blocks.copy()
        self.main.block = saved.block.copy()
        self.main.block_fill = saved.block_fill
        self.main.length = saved.length
        self.probe = probe

    @property
    def length(self):
        return self.main.length

    def update(self, data):
        self.main.update(data)
        if self.probe is not None:
            self.probe.update(data)
