#!/usr/bin/env python3
"""A local stand-in for Dropbox's HTTP API v2, for the tests of the Dropbox plug-in.

HTTPS on 127.0.0.1 only, Python standard library only.  It serves the routes the plug-in
uses (token, check/user, get_metadata, create_folder_v2, delete_v2, download, upload and the
upload session), checks what the real service checks and answers with the real statuses and
bodies.  Files live on disk under --root and are streamed in both directions.  Every request
is recorded, and faults can be injected, through POST /__control/<verb> (see README.md).
"""

import argparse
import http.server
import os
import shutil
import signal
import socket
import ssl
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True   # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from dropbox_control import ControlVerbs  # noqa: E402
from dropbox_errors import ClientGone, log_err  # noqa: E402
from dropbox_http import HttpHandler  # noqa: E402
from dropbox_routes import ApiRoutes  # noqa: E402
from dropbox_state import Faults, RequestLog, Tokens  # noqa: E402
from dropbox_store import Sessions, Store  # noqa: E402

MAX_CONNECTIONS = 64


class Handler(ApiRoutes, ControlVerbs, HttpHandler):
    pass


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
