#!/usr/bin/env bash
# A private PostgreSQL server for the report's tests: `pg_server.sh start DIR`
# makes a cluster in DIR and starts it on a Unix socket in DIR (no TCP port,
# trust for the local user "fct"); `pg_server.sh stop DIR` stops it and
# removes DIR. Debian keeps the server's programs in
# /usr/lib/postgresql/VERSION/bin; the server refuses to run as root, so
# root runs it as the "postgres" user the package made.
set -euo pipefail
action=$1
dir=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ]; then
    echo "pg_server: no PostgreSQL server installed (scripts/deps.sh installs postgresql)" >&2
    exit 1
fi
as_server=()
if [ "$(id -u)" -eq 0 ]; then
    as_server=(runuser -u postgres --)
fi

case $action in
start)
    if [ -f "$dir/data/postmaster.pid" ]; then
        "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    [ ${#as_server[@]} -eq 0 ] || chown postgres "$dir"
    "${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U fct --auth=trust -E UTF8 --no-sync \
        >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    # Durability is not what these tests check: no fsync, a quicker server.
    "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 120 \
        -o "-k $dir -c listen_addresses='' -c fsync=off -c max_connections=60" start >/dev/null ||
        { cat "$dir/server.log" >&2; exit 1; }
    ;;
stop)
    if [ -d "$dir/data" ]; then
        "${as_server[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    fi
    rm -rf "$dir"
    ;;
*)
    echo "usage: pg_server.sh start|stop DIR" >&2
    exit 2
    ;;
esac
