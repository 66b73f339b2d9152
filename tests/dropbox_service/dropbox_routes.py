"""The Dropbox routes: token, RPC and content routes, their checks and injected faults."""

import base64
import json
import os
import re
import urllib.parse

from dropbox_errors import ApiError, BadRequest, ClientGone, auth_error, route_error, summary_tail, tagged
from dropbox_http import MAX_SMALL_BODY
from dropbox_store import CHUNK, ChainedHasher, ContentHasher, Malformed, WriteConflict, split_path
from dropbox_types import (ArgError, CREATE_FOLDER_ARG, DELETE_ARG, DOWNLOAD_ARG, ECHO_ARG,
                           GET_METADATA_ARG, SESSION_APPEND_ARG, SESSION_FINISH_ARG,
                           SESSION_START_ARG, UPLOAD_ARG)

MAX_PAYLOAD = 150 * 1024 * 1024       # most data one upload request may carry
RPC_TYPES = ("application/json", "application/json; charset=utf-8",
             "text/plain; charset=dropbox-cors-hack")
UPLOAD_TYPES = ("application/octet-stream", "text/plain; charset=dropbox-cors-hack")
DOWNLOAD_TYPES = ("", "text/plain", "text/plain; charset=utf-8", "application/octet-stream",
                  "application/octet-stream; charset=utf-8",
                  "text/plain; charset=dropbox-cors-hack")


class ApiRoutes:
    """Mixed into the HTTP handler: serves the Dropbox routes."""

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
        probe = ContentHasher() if content_hash else None
        fresh = ChainedHasher(saved, probe)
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
