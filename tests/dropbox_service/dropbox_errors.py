"""Answers that end a request early, and the service's own messages."""

import sys
import threading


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
