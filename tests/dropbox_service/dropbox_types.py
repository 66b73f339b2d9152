"""Argument types of the routes, after Dropbox's route definitions (files.stone, check.stone).

Checked like Dropbox checks them: wrong JSON types, missing required and unknown fields,
unknown union tags, string lengths and the path patterns, each named in the message.
"""

import re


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
