#!/usr/bin/env bash
# Starts or stops a throwaway stand-in for a test run: a private PostgreSQL cluster and the
# stand-in server with its test controls, both on loopback.
#   standin.sh start DIR SERVER_BINARY    writes DIR/env (the address, keys and connection string)
#   standin.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?state folder}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

free_port() {
    local p
    for _ in $(seq 1 200); do
        p=$(( 20000 + RANDOM % 40000 ))
        if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then echo "$p"; return 0; fi
    done
    return 1
}

stop() {
    if [ -f "$dir/server.pid" ]; then
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        rm -f "$dir/server.pid"
    fi
    if [ -f "$dir/pgdir" ]; then
        local pgdir; pgdir=$(cat "$dir/pgdir")
        if [ -d "$pgdir/data" ]; then as_pg "$pg_bin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
        rm -rf "$pgdir"
        rm -f "$dir/pgdir"
    fi
}

case "$cmd" in
stop)
    stop
    ;;
start)
    server=${3:?server binary}
    stop
    rm -rf "$dir"
    mkdir -p "$dir/storage"
    # The cluster lives under /tmp so that the postgres user can reach it whatever the build folder is.
    pgdir=$(mktemp -d /tmp/norvo-pg.XXXXXX)
    echo "$pgdir" > "$dir/pgdir"
    if [ "$(id -u)" = 0 ]; then chown postgres "$pgdir"; fi
    as_pg "$pg_bin/initdb" -D "$pgdir/data" -A trust -U postgres -E UTF8 --no-sync >"$dir/initdb.log" 2>&1
    pgport=$(free_port)
    as_pg "$pg_bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/postgres.log" -w \
        -o "-p $pgport -k $pgdir -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null
    conninfo="host=$pgdir port=$pgport user=postgres dbname=postgres"
    secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=' | head -c 48)
    printf '%s' "$secret" > "$dir/jwt-secret"
    chmod 600 "$dir/jwt-secret"
    setsid "$server" --port 0 --port-file "$dir/port" --db "$conninfo" --jwt-secret-file "$dir/jwt-secret" \
        --storage-dir "$dir/storage" --test-controls </dev/null >"$dir/server.log" 2>&1 &
    echo $! > "$dir/server.pid"
    for _ in $(seq 1 300); do
        [ -s "$dir/port" ] && break
        if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then cat "$dir/server.log" >&2; exit 1; fi
        sleep 0.1
    done
    [ -s "$dir/port" ] || { echo "stand-in did not start" >&2; cat "$dir/server.log" >&2; exit 1; }
    port=$(cat "$dir/port")
    {
        echo "NORVO_BACKEND_URL=http://127.0.0.1:$port"
        echo "NORVO_BACKEND_ANON_KEY=$("$server" --print-key anon --jwt-secret-file "$dir/jwt-secret")"
        echo "NORVO_SERVICE_ROLE_KEY=$("$server" --print-key service_role --jwt-secret-file "$dir/jwt-secret")"
        echo "NORVO_JWT_SECRET=$secret"
        echo "NORVO_STANDIN_PGCONN=$conninfo"
        echo "NORVO_STANDIN_DIR=$dir"
        echo "NORVO_STANDIN_SERVER=$server"
    } > "$dir/env"
    echo "stand-in on port $port"
    ;;
*)
    echo "usage: standin.sh start DIR SERVER | stop DIR" >&2
    exit 2
    ;;
esac
