#!/usr/bin/env bash
# Upload and download of the same file through the Dropbox plug-in and through curl, against
# the local Dropbox service (tests/dropbox_service), in one run: wall time and peak memory
# (maximum resident set size from /usr/bin/time) of each, best of REPEATS runs.
#
#   bench/skyferry/run_transfer_bench.sh [BUILD_DIR] [SIZE_MiB...]    (default: build, 100 1024)
#
# Needs the targets skyferry and skyferry_transfer built in BUILD_DIR. Files larger than
# 146800640 bytes go up in an upload session of 140 MiB chunks; curl is given the same
# requests (the chunks are cut before the clock starts, and each curl streams its chunk file).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=$(cd "${1:-$source_dir/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100 1024)
repeats=${REPEATS:-3}
limit=146800640

plugin=$build_dir/bin/cloudskyferry.so
driver=$build_dir/bench/skyferry/skyferry_transfer
[ -x "$driver" ] || driver=$build_dir/bin/skyferry_transfer
[ -f "$plugin" ] && [ -x "$driver" ] || { echo "build skyferry and skyferry_transfer in $build_dir first" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/skyferry-bench.XXXXXX")
service_pid=
cleanup() {
    [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

key=benchappkey0001
secret=benchsecret0001
refresh=bench-refresh-token
sh "$source_dir/tests/dropbox_service/make_test_ca.sh" "$work/ca"
mkdir -p "$work/root" "$work/plugin" "$work/files"
python3 "$source_dir/tests/dropbox_service/dropbox_service.py" --root "$work/root" \
    --cert "$work/ca/server.pem" --key "$work/ca/server.key" --ready-file "$work/port" \
    --app-key $key --app-secret $secret --refresh-token $refresh --max-lifetime 7200 &
service_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
port=$(cat "$work/port")
host=127.0.0.1:$port
base=https://$host

cp "$plugin" "$work/plugin/cloudskyferry.so"
cat > "$work/plugin/cloudskyferry.conf" <<CONF
app_key = $key
app_secret = $secret
api_host = $host
content_host = $host
ca_bundle = $work/ca/ca.pem
CONF

token=$(curl -sS --cacert "$work/ca/ca.pem" -u "$key:$secret" \
    --data "grant_type=refresh_token&refresh_token=$refresh" "$base/oauth2/token" |
    python3 -c 'import json,sys; print(json.load(sys.stdin)["access_token"])')
curl_common=(-sS --fail --cacert "$work/ca/ca.pem" -H "Authorization: Bearer $token")
# The folder the plug-in's sessions use.
curl "${curl_common[@]}" -H "Content-Type: application/json" --data '{"path":"/Bench","autorename":false}' \
    "$base/2/files/create_folder_v2" >/dev/null

# The curl side of an upload: one request, or start, appends of the chunk files, finish.
cat > "$work/curl_upload.sh" <<'SCRIPT'
#!/usr/bin/env bash
set -euo pipefail
base=$1; remote=$2; size=$3; shift 3
common=(-sS --fail --cacert "$CA" -H "Authorization: Bearer $TOKEN" -H "Content-Type: application/octet-stream")
if [ $# -eq 1 ]; then
    exec curl "${common[@]}" -X POST -T "$1" \
        -H "Dropbox-API-Arg: {\"path\":\"$remote\",\"mode\":\"overwrite\"}" "$base/2/files/upload" -o /dev/null
fi
sid=$(curl "${common[@]}" -X POST --data-binary '' -H 'Dropbox-API-Arg: {"close":false}' \
    "$base/2/files/upload_session/start" | python3 -c 'import json,sys; print(json.load(sys.stdin)["session_id"])')
offset=0
for chunk in "$@"; do
    curl "${common[@]}" -X POST -T "$chunk" -o /dev/null \
        -H "Dropbox-API-Arg: {\"cursor\":{\"session_id\":\"$sid\",\"offset\":$offset},\"close\":false}" \
        "$base/2/files/upload_session/append_v2"
    offset=$((offset + $(stat -c %s "$chunk")))
done
curl "${common[@]}" -X POST --data-binary '' -o /dev/null \
    -H "Dropbox-API-Arg: {\"cursor\":{\"session_id\":\"$sid\",\"offset\":$size},\"commit\":{\"path\":\"$remote\",\"mode\":\"overwrite\",\"autorename\":false,\"mute\":false,\"strict_conflict\":false}}" \
    "$base/2/files/upload_session/finish"
SCRIPT
export CA=$work/ca/ca.pem TOKEN=$token

# measure LABEL COMMAND...: one run; keeps the best wall seconds and the peak memory (KiB)
# of that run. The callers alternate plug-in and curl runs, so a change in the machine's load
# during the benchmark weighs on both alike.
declare -A best_time best_rss
measure() {
    local label=$1; shift
    local t rss
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null
    read -r t rss < "$work/time.txt"
    if [ -z "${best_time[$label]:-}" ] || awk "BEGIN{exit !($t < ${best_time[$label]})}"; then
        best_time[$label]=$t
        best_rss[$label]=$rss
    fi
}

printf '%-10s %-9s %-9s %9s %9s %12s %10s\n' size operation tool seconds MiB/s "peak MiB" "vs curl"
for mib in "${sizes[@]}"; do
    src=$work/files/source.bin
    dd if=/dev/urandom of="$src" bs=1M count="$mib" status=none
    bytes=$(stat -c %s "$src")
    chunks=("$src")
    if [ "$bytes" -gt "$limit" ]; then
        (cd "$work/files" && split -b $limit -d -a 3 source.bin chunk.)
        chunks=("$work"/files/chunk.*)
    fi

    for _ in $(seq "$repeats"); do
        measure "up-plugin-$mib" "$driver" "$work/plugin/cloudskyferry.so" upload "$src" bench.bin $refresh Bench
        measure "up-curl-$mib" bash "$work/curl_upload.sh" "$base" /Bench/bench-curl.bin "$bytes" "${chunks[@]}"
    done
    cmp -s "$src" "$work/root/Bench/bench.bin" || { echo "plug-in upload differs" >&2; exit 1; }
    cmp -s "$src" "$work/root/Bench/bench-curl.bin" || { echo "curl upload differs" >&2; exit 1; }
    rm -f "$work"/files/chunk.* "$work/root/Bench/bench-curl.bin"

    for _ in $(seq "$repeats"); do
        measure "down-plugin-$mib" "$driver" "$work/plugin/cloudskyferry.so" download "$work/files/down-plugin.bin" bench.bin $refresh Bench
        measure "down-curl-$mib" curl "${curl_common[@]}" -X POST --data-binary '' \
            -H "Content-Type: text/plain; charset=utf-8" -H 'Dropbox-API-Arg: {"path":"/Bench/bench.bin"}' \
            -o "$work/files/down-curl.bin" "$base/2/files/download"
    done
    cmp -s "$src" "$work/files/down-plugin.bin" || { echo "plug-in download differs" >&2; exit 1; }
    cmp -s "$src" "$work/files/down-curl.bin" || { echo "curl download differs" >&2; exit 1; }
    rm -f "$work"/files/* "$work/root/Bench/bench.bin"

    for op in up down; do
        curl_t=${best_time[$op-curl-$mib]}
        for tool in plugin curl; do
            t=${best_time[$op-$tool-$mib]}
            rss=${best_rss[$op-$tool-$mib]}
            printf '%-10s %-9s %-9s %9.2f %9.0f %12.1f %9.2fx\n' "${mib}MiB" "$([ $op = up ] && echo upload || echo download)" \
                "$tool" "$t" "$(awk "BEGIN{print $mib / ($t > 0 ? $t : 0.01)}")" \
                "$(awk "BEGIN{print $rss / 1024}")" "$(awk "BEGIN{print $t / ($curl_t > 0 ? $curl_t : 0.01)}")"
        done
    done
done
