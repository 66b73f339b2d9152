"""Control verbs of the tests: POST /__control/<verb> with a JSON object."""

import base64
import json
import os
import threading

from dropbox_http import MAX_SMALL_BODY
from dropbox_store import ContentHasher, Malformed, WriteConflict, hash_file, split_path


class ControlVerbs:
    """Mixed into the HTTP handler: the request log, tokens, faults and the store."""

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
            if arg.get("route") != "*" and arg.get("route") not in self.ROUTES:
                raise ValueError("no such route: %r (a path such as /2/files/download, or *)" % arg.get("route"))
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
            h = hash_file(found.disk, plain=True)
            md["sha256"] = h.plain.hexdigest()
            if h.length <= MAX_SMALL_BODY:
                with open(found.disk, "rb") as f:
                    md["data_b64"] = base64.b64encode(f.read()).decode()
        return md
