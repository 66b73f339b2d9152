#!/usr/bin/env python3
"""Self-test of the local Dropbox service: Python's own HTTPS client against the test CA."""

import base64
import hashlib
import http.client
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
APP_KEY = "testappkey00001"
APP_SECRET = "testappsecret01"
REFRESH = "refresh/token with+odd~chars"


def dropbox_hash(data):
    blocks = b"".join(hashlib.sha256(data[i:i + 4 << 20]).digest() for i in range(0, len(data), 4 << 20))
    return hashlib.sha256(blocks).hexdigest()


class Service:
    """Starts the service in a fresh folder; stops it and removes the folder on close."""

    def __init__(self, *extra):
        self.dir = tempfile.mkdtemp(prefix="dropbox-selftest-")
        self.root = os.path.join(self.dir, "root")
        subprocess.run(["/bin/sh", os.path.join(HERE, "make_test_ca.sh"), os.path.join(self.dir, "ca")], check=True)
        self.ca = os.path.join(self.dir, "ca", "ca.pem")
        ready = os.path.join(self.dir, "port")
        self.proc = subprocess.Popen([
            sys.executable, os.path.join(HERE, "dropbox_service.py"), "--root", self.root,
            "--cert", os.path.join(self.dir, "ca", "server.pem"),
            "--key", os.path.join(self.dir, "ca", "server.key"), "--ready-file", ready,
            "--app-key", APP_KEY, "--app-secret", APP_SECRET, "--refresh-token", REFRESH,
            "--max-lifetime", "600"] + list(extra))
        deadline = time.time() + 30
        while not os.path.exists(ready):
            if self.proc.poll() is not None or time.time() > deadline:
                raise RuntimeError("service did not start")
            time.sleep(0.02)
        with open(ready) as f:
            self.port = int(f.read())
        self.context = ssl.create_default_context(cafile=self.ca)

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)
        shutil.rmtree(self.dir, ignore_errors=True)

    def connect(self):
        return http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=30)

    def control(self, verb, arg=None):
        conn = self.connect()
        conn.request("POST", "/__control/" + verb, json.dumps(arg or {}), {"Content-Type": "application/json"})
        r = conn.getresponse()
        body = r.read()
        conn.close()
        assert r.status == 200, body
        return json.loads(body)


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.svc = Service()
        cls.conn = cls.svc.connect()

    @classmethod
    def tearDownClass(cls):
        cls.conn.close()
        cls.svc.close()

    def setUp(self):
        self.svc.control("clear_faults")
        self.svc.control("refuse_refresh", {"on": False})
        self.token = self.new_token()

    # -- helpers

    def call(self, path, body=b"", headers=None, conn=None):
        conn = conn or self.conn
        conn.request("POST", path, body, headers or {})
        r = conn.getresponse()
        return r.status, r.getheaders(), r.read()

    def new_token(self):
        basic = base64.b64encode(("%s:%s" % (APP_KEY, APP_SECRET)).encode()).decode()
        status, _, body = self.call("/oauth2/token", "grant_type=refresh_token&refresh_token=" +
                                    "refresh%2Ftoken%20with%2Bodd~chars",
                                    {"Authorization": "Basic " + basic,
                                     "Content-Type": "application/x-www-form-urlencoded"})
        self.assertEqual(200, status, body)
        return json.loads(body)["access_token"]

    def rpc(self, route, arg, token=None, content_type="application/json"):
        headers = {"Authorization": "Bearer " + (token or self.token), "Content-Type": content_type}
        status, hdrs, body = self.call("/2/files/" + route if not route.startswith("/") else route,
                                       json.dumps(arg).encode() if not isinstance(arg, bytes) else arg, headers)
        return status, body

    def content(self, route, arg_header, data=b"", content_type="application/octet-stream", conn=None,
                token=None):
        headers = {"Authorization": "Bearer " + (token or self.token), "Dropbox-API-Arg": arg_header}
        if content_type is not None:
            headers["Content-Type"] = content_type
        return self.call("/2/files/" + route, data, headers, conn)

    def upload(self, path, data, mode="overwrite", **more):
        arg = dict({"path": path, "mode": mode}, **more)
        status, _, body = self.content("upload", json.dumps(arg), data)
        return status, json.loads(body) if status in (200, 409) else body

    def summary(self, body):
        return json.loads(body)["error_summary"]

    # -- token route

    def test_token_route_checks_client_and_refresh_token(self):
        good_form = "grant_type=refresh_token&refresh_token=" + "refresh%2Ftoken%20with%2Bodd~chars"
        form_type = {"Content-Type": "application/x-www-form-urlencoded"}
        basic = lambda k, s: {"Authorization": "Basic " + base64.b64encode(("%s:%s" % (k, s)).encode()).decode()}
        cases = [
            (good_form + "&client_id=%s&client_secret=%s" % (APP_KEY, APP_SECRET), {}, 200, None),
            (good_form, basic(APP_KEY, "wrongsecret0000"), 400, "invalid_client"),
            (good_form, {}, 400, "invalid_request"),
            ("grant_type=refresh_token&refresh_token=other", basic(APP_KEY, APP_SECRET), 400, "invalid_grant"),
            ("grant_type=authorization_code&code=x", basic(APP_KEY, APP_SECRET), 400, "unsupported_grant_type"),
        ]
        for body, auth, status, error in cases:
            with self.subTest(body=body, auth=auth):
                got, hdrs, answer = self.call("/oauth2/token", body, dict(form_type, **auth))
                self.assertEqual(status, got, answer)
                parsed = json.loads(answer)
                if error:
                    self.assertEqual(error, parsed["error"])
                else:
                    self.assertEqual("bearer", parsed["token_type"])
                    self.assertEqual(14400, parsed["expires_in"])
                    self.assertNotIn("refresh_token", parsed)
        self.svc.control("refuse_refresh", {"on": True})
        got, _, answer = self.call("/oauth2/token", good_form, dict(form_type, **basic(APP_KEY, APP_SECRET)))
        self.assertEqual((400, "invalid_grant"), (got, json.loads(answer)["error"]))

    def test_bearer_token_missing_unknown_expired(self):
        status, _, body = self.call("/2/check/user", b'{"query":"a"}', {"Content-Type": "application/json"})
        self.assertEqual(400, status)
        self.assertIn(b'Must provide HTTP header "Authorization"', body)
        status, _, body = self.call("/2/check/user", b'{"query":"a"}',
                                    {"Content-Type": "application/json", "Authorization": "Basic eDp5"})
        self.assertEqual(400, status)
        status, body = self.rpc("/2/check/user", {"query": "a"}, token="sl.unknown")
        self.assertEqual(401, status)
        self.assertTrue(self.summary(body).startswith("invalid_access_token/"))
        status, body = self.rpc("/2/check/user", {"query": "Larkspan"})
        self.assertEqual((200, {"result": "Larkspan"}), (status, json.loads(body)))
        self.svc.control("expire_token")
        status, body = self.rpc("/2/check/user", {"query": "a"})
        self.assertEqual(401, status)
        self.assertEqual({".tag": "expired_access_token"}, json.loads(body)["error"])
        self.assertTrue(self.summary(body).startswith("expired_access_token/"))
        # a token that runs out by the clock
        self.svc.control("token_lifetime", {"seconds": 1})
        try:
            short = self.new_token()
        finally:
            self.svc.control("token_lifetime", {"seconds": 14400})
        self.assertEqual(200, self.rpc("/2/check/user", {"query": "a"}, token=short)[0])
        time.sleep(1.2)
        self.assertEqual(401, self.rpc("/2/check/user", {"query": "a"}, token=short)[0])

    # -- checks of content types and arguments

    def test_content_types_per_route_style(self):
        form = "application/x-www-form-urlencoded"
        status, body = self.rpc("get_metadata", {"path": "/x"}, content_type=form)
        self.assertEqual(400, status)
        self.assertIn(b'Bad HTTP "Content-Type" header: "application/x-www-form-urlencoded"', body)
        self.assertEqual(400, self.content("upload", '{"path":"/ct.bin"}', b"x", "application/json")[0])
        self.assertEqual(400, self.content("download", '{"path":"/ct.bin"}', b"", form)[0])
        self.assertEqual(409, self.content("download", '{"path":"/ct.bin"}', b"", None)[0])
        self.assertEqual(409, self.content("download", '{"path":"/ct.bin"}', b"", "text/plain; charset=utf-8")[0])

    def test_api_arg_header_must_be_header_safe(self):
        self.assertEqual(200, self.upload("/caf\u00e9 \U0001F600.txt", b"hi")[0])
        cases = [
            ('{"path":"/caf\\u00e9 \\ud83d\\ude00.txt"}', 200),
            ('{"path":"/CAF\\u00c9 \\ud83d\\ude00.TXT"}', 200),
            ('{"path":"/caf\xc3\xa9 \xf0\x9f\x98\x80.txt"}', 400),   # raw UTF-8 bytes
            ('{"path":"/a\x7f"}', 400),
            ('{"path":"/a\\u007f"}', 409),
            ('{"path":', 400),
        ]
        for arg, status in cases:
            with self.subTest(arg=arg):
                conn = self.svc.connect()
                # http.client writes header values as Latin-1: each character one byte
                got, hdrs, body = self.content("download", arg.encode("latin-1").decode("latin-1"), conn=conn)
                conn.close()
                self.assertEqual(status, got, body)
                if status == 400:
                    self.assertIn(b"could not decode input as JSON", body)
                    self.assertEqual("text/plain; charset=utf-8", dict(hdrs)["Content-Type"])
        self.assertTrue(os.path.isfile(os.path.join(self.svc.root, "caf\u00e9 \U0001F600.txt")))

    def test_argument_types_and_path_patterns(self):
        cases = [
            ("get_metadata", {"path": "/"}, "The root folder is unsupported"),
            ("get_metadata", {"path": ""}, "did not match pattern"),
            ("get_metadata", {"path": "/a/"}, "did not match pattern"),
            ("get_metadata", {"path": "/a "}, "did not match pattern"),
            ("get_metadata", {"path": "a"}, "did not match pattern"),
            ("get_metadata", {"path": 5}, "expected string, got integer"),
            ("get_metadata", {}, "missing required field 'path'"),
            ("get_metadata", {"path": "/a", "colour": 1}, "unknown field 'colour'"),
            ("create_folder_v2", {"path": "/a", "autorename": "no"}, "expected boolean"),
            ("delete_v2", {"path": "/a", "parent_rev": "xyzxyzxyz"}, "did not match pattern"),
        ]
        for route, arg, text in cases:
            with self.subTest(route=route, arg=arg):
                status, body = self.rpc(route, arg)
                self.assertEqual(400, status, body)
                self.assertIn(text, body.decode())
        self.assertEqual(400, self.rpc("get_metadata", b"{not json")[0])
        header_cases = [
            ("upload", '{"path":"/a","mode":"replace"}', "unknown tag 'replace'"),
            ("upload_session/append_v2", '{"cursor":{"session_id":"s","offset":"0"},"close":false}',
             "expected integer, got string"),
            ("upload_session/append_v2", '{"cursor":{"session_id":"s","offset":-1}}', "not within range"),
            ("upload_session/finish", '{"cursor":{"session_id":"s","offset":0}}', "missing required field 'commit'"),
        ]
        for route, arg, text in header_cases:
            with self.subTest(route=route, arg=arg):
                status, _, body = self.content(route, arg, b"data")
                self.assertEqual(400, status, body)
                self.assertIn(text, body.decode())
        status, _, body = self.call("/2/files/download", b"", {"Authorization": "Bearer " + self.token})
        self.assertIn(b'Must provide HTTP header "Dropbox-API-Arg"', body)

    # -- the store

    def test_paths_ignore_case_and_keep_their_display_case(self):
        status, body = self.rpc("create_folder_v2", {"path": "/Shows", "autorename": False})
        self.assertEqual(200, status, body)
        self.assertEqual({"name", "path_lower", "path_display", "id"}, set(json.loads(body)["metadata"]))
        status, body = self.rpc("create_folder_v2", {"path": "/SHOWS"})
        self.assertEqual(409, status)
        self.assertTrue(self.summary(body).startswith("path/conflict/folder/"))
        self.assertEqual(200, self.upload("/shows/Monday.ZIP", b"one")[0])
        self.assertTrue(os.path.isfile(os.path.join(self.svc.root, "Shows", "Monday.ZIP")))
        status, body = self.rpc("get_metadata", {"path": "/SHOWS/monday.zip"})
        md = json.loads(body)
        self.assertEqual(("file", "/Shows/Monday.ZIP", "/shows/monday.zip", "Monday.ZIP", 3),
                         (md[".tag"], md["path_display"], md["path_lower"], md["name"], md["size"]))
        self.assertEqual(dropbox_hash(b"one"), md["content_hash"])
        status, body = self.rpc("get_metadata", {"path": "/shows"})
        self.assertEqual("folder", json.loads(body)[".tag"])
        # a file put on disk by a test is found the same way
        with open(os.path.join(self.svc.root, "Shows", "Seeded.txt"), "wb") as f:
            f.write(b"seed")
        self.assertEqual(200, self.rpc("get_metadata", {"path": "/shows/SEEDED.TXT"})[0])
        status, body = self.rpc("delete_v2", {"path": "/shows/MONDAY.zip"})
        self.assertEqual((200, "file"), (status, json.loads(body)["metadata"][".tag"]))
        status, body = self.rpc("delete_v2", {"path": "/shows/MONDAY.zip"})
        self.assertEqual(409, status)
        self.assertEqual({".tag": "path_lookup", "path_lookup": {".tag": "not_found"}}, json.loads(body)["error"])
        status, body = self.rpc("get_metadata", {"path": "/shows/monday.zip"})
        self.assertTrue(self.summary(body).startswith("path/not_found/"))
        status, body = self.rpc("get_metadata", {"path": "/shows/../etc"})
        self.assertEqual(409, status)
        self.assertTrue(self.summary(body).startswith("path/malformed_path/"))

    def test_upload_modes(self):
        status, md = self.upload("/modes/A.bin", b"first", "add")
        self.assertEqual(200, status)
        self.assertEqual(200, self.upload("/modes/a.bin", b"first", "add")[0])   # same content: no conflict
        status, err = self.upload("/modes/a.bin", b"second", "add")
        self.assertEqual(409, status)
        self.assertTrue(err["error_summary"].startswith("path/conflict/file/"))
        self.assertIn("upload_session_id", err["error"])
        status, renamed = self.upload("/modes/a.bin", b"second", "add", autorename=True)
        self.assertEqual("A (1).bin", renamed["name"])
        status, err = self.upload("/modes/a.bin", b"third", {".tag": "update", "update": "0123456789abc"})
        self.assertEqual(409, status)
        status, md2 = self.upload("/modes/a.bin", b"third", {".tag": "update", "update": md["rev"]})
        self.assertEqual((200, "/modes/A.bin", 5), (status, md2["path_display"], md2["size"]))
        self.assertNotEqual(md["rev"], md2["rev"])
        self.assertEqual(200, self.upload("/modes/a.bin", b"", "overwrite")[0])
        with open(os.path.join(self.svc.root, "modes", "A.bin"), "rb") as f:
            self.assertEqual(b"", f.read())
        status, err = self.upload("/modes", b"x")
        self.assertTrue(err["error_summary"].startswith("path/conflict/folder/"))

    def test_download(self):
        data = os.urandom(3 * 1024 * 1024 + 17)
        self.assertEqual(200, self.upload("/dl/Song.mp3", data)[0])
        status, hdrs, body = self.content("download", '{"path":"/DL/song.mp3"}', content_type="text/plain; charset=utf-8")
        hdrs = dict(hdrs)
        self.assertEqual(200, status)
        self.assertEqual(data, body)
        self.assertEqual("application/octet-stream", hdrs["Content-Type"])
        self.assertEqual(str(len(data)), hdrs["Content-Length"])
        result = json.loads(hdrs["Dropbox-API-Result"])
        self.assertEqual(("/dl/Song.mp3", len(data), dropbox_hash(data)),
                         (result["path_display"], result["size"], result["content_hash"]))
        self.assertNotIn(".tag", result)
        status, _, body = self.content("download", '{"path":"/dl"}')
        self.assertEqual(409, status)
        self.assertTrue(self.summary(body).startswith("path/not_file/"))
        status, _, body = self.content("download", '{"path":"/dl/none.mp3"}')
        self.assertEqual({".tag": "path", "path": {".tag": "not_found"}}, json.loads(body)["error"])

    def test_upload_session_with_offsets_and_chunked_bodies(self):
        parts = [os.urandom(1000), os.urandom(5 * 1024 * 1024), os.urandom(3)]
        status, _, body = self.content("upload_session/start", '{"close":false}', parts[0])
        self.assertEqual(200, status, body)
        sid = json.loads(body)["session_id"]

        def append(offset, data, chunked=False):
            conn = self.svc.connect()
            headers = {"Authorization": "Bearer " + self.token, "Content-Type": "application/octet-stream",
                       "Dropbox-API-Arg": json.dumps({"cursor": {"session_id": sid, "offset": offset}, "close": False})}
            if chunked:
                conn.request("POST", "/2/files/upload_session/append_v2", iter([data[:7], data[7:]]), headers,
                             encode_chunked=True)
            else:
                conn.request("POST", "/2/files/upload_session/append_v2", data, headers)
            r = conn.getresponse()
            out = r.status, r.read()
            conn.close()
            return out

        status, body = append(999, parts[1])
        self.assertEqual(409, status)
        self.assertEqual({".tag": "incorrect_offset", "correct_offset": 1000}, json.loads(body)["error"])
        self.assertTrue(self.summary(body).startswith("incorrect_offset/"))
        self.assertEqual((200, b"null"), append(1000, parts[1], chunked=True))
        self.assertEqual((200, b"null"), append(1000 + len(parts[1]), parts[2]))
        total = sum(len(p) for p in parts)
        finish = lambda offset: json.dumps({"cursor": {"session_id": sid, "offset": offset},
                                            "commit": {"path": "/sess/Big.bin", "mode": "overwrite",
                                                       "autorename": False, "mute": False, "strict_conflict": False}})
        status, _, body = self.content("upload_session/finish", finish(total - 1))
        self.assertEqual(409, status)
        self.assertEqual({".tag": "lookup_failed", "lookup_failed": {".tag": "incorrect_offset", "correct_offset": total}},
                         json.loads(body)["error"])
        # an empty body sent chunked, as libcurl sends a body of no declared length
        conn = self.svc.connect()
        conn.request("POST", "/2/files/upload_session/finish", iter([]),
                     {"Authorization": "Bearer " + self.token, "Content-Type": "application/octet-stream",
                      "Dropbox-API-Arg": finish(total)}, encode_chunked=True)
        r = conn.getresponse()
        md = json.loads(r.read())
        conn.close()
        self.assertEqual(200, r.status, md)
        whole = b"".join(parts)
        self.assertEqual((total, dropbox_hash(whole)), (md["size"], md["content_hash"]))
        with open(os.path.join(self.svc.root, "sess", "Big.bin"), "rb") as f:
            self.assertEqual(whole, f.read())
        status, body = append(total, b"x")
        self.assertTrue(self.summary(body).startswith("not_found/"))
        requests = self.svc.control("requests", {"route": "/2/files/upload_session/finish"})["requests"]
        self.assertTrue(requests[-1]["chunked"])
        self.assertEqual(0, requests[-1]["body_length"])

    def test_payload_limit_of_one_request(self):
        big = b"\0" * (150 * 1024 * 1024 + 1)
        conn = self.svc.connect()
        status, _, body = self.content("upload", '{"path":"/too/big.bin"}', big, conn=conn)
        conn.close()
        self.assertEqual(409, status)
        self.assertTrue(self.summary(body).startswith("payload_too_large/"))
        self.assertFalse(os.path.exists(os.path.join(self.svc.root, "too", "big.bin")))

    # -- recording and control

    def test_log_keeps_header_lines_in_order_and_bodies(self):
        self.svc.control("reset_log")
        sock = socket.create_connection(("127.0.0.1", self.svc.port))
        tls = self.svc.context.wrap_socket(sock, server_hostname="127.0.0.1")
        arg = b'{"path":"/log/x.bin","mode":"overwrite"}'
        request = (b"POST /2/files/upload HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                   b"Authorization: Bearer " + self.token.encode() + b"\r\n"
                   b"Content-Type: application/octet-stream\r\n"
                   b"Dropbox-API-Arg:   " + arg + b"  \r\nContent-Length: 4\r\n\r\nDATA")
        tls.sendall(request)
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += tls.recv(65536)
        tls.close()
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer)
        self.rpc("get_metadata", {"path": "/log/x.bin"})
        log = self.svc.control("requests")["requests"]
        self.assertEqual(["/2/files/upload", "/2/files/get_metadata"], [e["route"] for e in log])
        up = log[0]
        self.assertEqual(["Host", "Authorization", "Content-Type", "Dropbox-API-Arg", "Content-Length"],
                         [h["name"] for h in up["headers"]])
        self.assertEqual("Dropbox-API-Arg:   " + arg.decode() + "  ", up["headers"][3]["line"])
        self.assertEqual(arg.decode(), up["headers"][3]["value"])
        self.assertEqual((4, hashlib.sha256(b"DATA").hexdigest(), 200), (up["body_length"], up["body_sha256"], up["status"]))
        self.assertEqual('{"path": "/log/x.bin"}', log[1]["body"])

    def test_faults(self):
        with self.assertRaises(AssertionError):   # a misspelt route is refused, not ignored
            self.svc.control("fault", {"route": "/2/files/downlaod", "kind": "500"})
        cases = [
            ({"kind": "429", "retry_after": 7}, 429),
            ({"kind": "500"}, 500),
            ({"kind": "503"}, 503),
            ({"kind": "not_json"}, 200),
        ]
        for fault, status in cases:
            with self.subTest(fault=fault):
                self.svc.control("fault", dict(fault, route="/2/check/user"))
                got, hdrs, body = self.call("/2/check/user", b'{"query":"q"}',
                                            {"Authorization": "Bearer " + self.token, "Content-Type": "application/json"})
                self.assertEqual(status, got)
                if status == 429:
                    self.assertEqual("7", dict(hdrs)["Retry-After"])
                    self.assertTrue(self.summary(body).startswith("too_many_requests/"))
                else:
                    self.assertRaises(ValueError, json.loads, body)
                # the next request is served normally, on the same connection
                self.assertEqual(200, self.rpc("/2/check/user", {"query": "q"})[0])

        self.assertEqual(200, self.upload("/f/file.bin", os.urandom(1 << 20))[0])
        self.svc.control("fault", {"route": "/2/files/download", "kind": "no_length", "count": 2})
        for _ in range(2):
            status, hdrs, body = self.content("download", '{"path":"/f/file.bin"}')
            self.assertEqual((200, 1 << 20), (status, len(body)))
            self.assertNotIn("Content-Length", dict(hdrs))
        self.svc.control("fault", {"route": "/2/files/download", "kind": "no_length", "mode": "close"})
        conn = self.svc.connect()
        status, hdrs, body = self.content("download", '{"path":"/f/file.bin"}', conn=conn)
        conn.close()
        self.assertEqual(("close", 1 << 20), (dict(hdrs)["Connection"], len(body)))

        self.svc.control("fault", {"route": "/2/files/download", "kind": "drop_mid_body"})
        conn = self.svc.connect()
        with self.assertRaises(http.client.IncompleteRead) as cm:
            self.content("download", '{"path":"/f/file.bin"}', conn=conn)
        conn.close()
        self.assertEqual(512 * 1024, len(cm.exception.partial))

        self.svc.control("fault", {"route": "/2/files/download", "kind": "stall", "seconds": 1.5, "after_bytes": 100})
        conn = self.svc.connect()
        started = time.monotonic()
        with self.assertRaises(http.client.IncompleteRead) as cm:
            self.content("download", '{"path":"/f/file.bin"}', conn=conn)
        conn.close()
        self.assertEqual(100, len(cm.exception.partial))
        self.assertGreaterEqual(time.monotonic() - started, 1.4)

        # dropped while the client sends: the session keeps the offset it had
        status, _, body = self.content("upload_session/start", "{}", b"abc")
        sid = json.loads(body)["session_id"]
        self.svc.control("fault", {"route": "/2/files/upload_session/append_v2", "kind": "drop_mid_body"})
        conn = self.svc.connect()
        arg = json.dumps({"cursor": {"session_id": sid, "offset": 3}})
        with self.assertRaises((ConnectionError, http.client.HTTPException, ssl.SSLError, OSError)):
            self.content("upload_session/append_v2", arg, os.urandom(4 << 20), conn=conn)
        conn.close()
        state = self.svc.control("state")
        self.assertEqual(3, [s for s in state["sessions"] if s["session_id"] == sid][0]["offset"])
        self.assertEqual([], state["faults"])
        self.assertEqual(200, self.content("upload_session/append_v2", arg, b"def")[0])

    def test_expect_100_continue(self):
        def raw(headers, body):
            sock = socket.create_connection(("127.0.0.1", self.svc.port))
            tls = self.svc.context.wrap_socket(sock, server_hostname="127.0.0.1")
            tls.settimeout(10)
            tls.sendall(b"POST /2/files/upload HTTP/1.1\r\nHost: x\r\n" + headers +
                        b"Content-Type: application/octet-stream\r\nExpect: 100-continue\r\n"
                        b"Dropbox-API-Arg: {\"path\":\"/exp/a.bin\",\"mode\":\"overwrite\"}\r\n"
                        b"Content-Length: %d\r\n\r\n" % len(body))
            first = tls.recv(65536)
            if first.startswith(b"HTTP/1.1 100"):
                tls.sendall(body)
                rest = b""
                while b"\r\n\r\n" not in rest:
                    rest += tls.recv(65536)
                first = rest
            tls.close()
            return first
        ok = raw(b"Authorization: Bearer " + self.token.encode() + b"\r\n", b"hello")
        self.assertTrue(ok.startswith(b"HTTP/1.1 200"), ok)
        refused = raw(b"Authorization: Bearer sl.nope\r\n", b"hello")
        self.assertTrue(refused.startswith(b"HTTP/1.1 401"), refused)
        self.assertIn(b"Connection: close", refused)


class LifetimeTest(unittest.TestCase):
    def test_stops_when_its_parent_is_gone(self):
        parent = subprocess.Popen(["sleep", "60"])
        svc = Service("--parent-pid", str(parent.pid))
        try:
            parent.kill()
            parent.wait()
            svc.proc.wait(10)
        finally:
            svc.close()


if __name__ == "__main__":
    unittest.main(verbosity=2)
