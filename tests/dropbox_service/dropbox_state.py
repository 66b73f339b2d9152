"""Access tokens, queued faults and the request log of the service."""

import base64
import secrets
import threading
import time

MAX_LOG_ENTRIES = 20000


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

    def add(self, fault):
        route = fault.get("route")
        kind = str(fault.get("kind"))
        count = fault.get("count", 1)
        if not isinstance(route, str) or kind not in FAULT_KINDS or not isinstance(count, int) or count < 1:
            raise ValueError("fault needs a route, a kind out of %s and a positive count" % (FAULT_KINDS,))
        fault = dict(fault, kind=kind, count=count)
        with self.lock:
            self.pending.append(fault)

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
