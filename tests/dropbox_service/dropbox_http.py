"""The HTTP side of the service: request bodies, header lines, answers and cut connections."""

import base64
import hashlib
import http.server
import json
import socket
import ssl
import time
import urllib.parse

from dropbox_errors import ApiError, BadRequest, ClientGone, log_err
from dropbox_store import CHUNK

MAX_SMALL_BODY = 1 << 20              # most a JSON or form request body may carry
MAX_DRAIN = 2 * 1024 * 1024 * 1024    # beyond this an unread body closes the connection
LOG_BODY_TEXT_LIMIT = 64 * 1024       # bodies up to this size are kept in the log
MAX_STALL_SECONDS = 300
SOCKET_TIMEOUT = 120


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


class HttpHandler(http.server.BaseHTTPRequestHandler):
    """HTTP/1.1 over TLS: raw header lines, request bodies, answers and cut connections.
    The API routes and the control verbs come from the classes mixed in with it."""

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
                self.answer_error()
                self.send_text(400, str(e))
            except ApiError as e:
                self.answer_error()
                self.send_json(e.status, e.body, e.headers)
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

    def answer_error(self):
        """Before an early answer: read the rest of the body off, or close the connection after
        the answer when the client still waits for "100 Continue" or the rest is too long."""
        if self.body.pending:
            if self.expect_pending or not self.body.drain():
                self.close_connection = True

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
