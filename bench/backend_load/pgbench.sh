#!/usr/bin/env bash
# PostgreSQL alone running the statements of the load benchmark's requests (70 % reads, 30 %
# writes), on as many connections as the stand-in's pool has, on the stand-in's own database.
#   pgbench.sh ENV_FILE [CONNECTIONS] [SECONDS]
set -euo pipefail
env_file=${1:?env file}
connections=${2:-16}
seconds=${3:-20}
here=$(cd "$(dirname "$0")" && pwd)
conninfo=$(sed -n 's/^NORVO_STANDIN_PGCONN=//p' "$env_file")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
logs=$(mktemp -d /tmp/norvo-pgbench.XXXXXX)
trap 'rm -rf "$logs"' EXIT
cd "$logs"
"$pg_bin/pgbench" -n -c "$connections" -j 4 -T "$seconds" -f "$here/pgbench/read.sql@7" -f "$here/pgbench/write.sql@3" \
    -l --log-prefix=tx "$conninfo" | grep -E 'number of (clients|transactions actually)|latency average|tps|failed'
# Transaction latencies are in microseconds, the third column of the per-transaction log.
cat tx* | awk '{print $3}' | sort -n | awk '{v[NR]=$1} END {
    if (NR == 0) exit;
    p50 = v[int(NR * 0.50) > 0 ? int(NR * 0.50) : 1]; p99 = v[int(NR * 0.99) > 0 ? int(NR * 0.99) : 1];
    printf "transaction latency p50 %.2f ms  p99 %.2f ms  max %.2f ms (%d transactions)\n", p50 / 1000, p99 / 1000, v[NR] / 1000, NR }'
