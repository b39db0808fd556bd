#!/usr/bin/env bash
# PostgreSQL alone running the statements of the load benchmark's requests (70 % reads, 30 %
# writes), on as many connections as the stand-in's pool has, on the stand-in's own database.
#   pgbench.sh ENV_FILE [CONNECTIONS] [SECONDS] [ANCHORS_FILE]
# Prints its figures as RESULT lines (they are anchors themselves, so with none of their own) and,
# given ANCHORS_FILE, writes them there for the load benchmark (--anchors): "tps|p50|p99 VALUE".
# Removes the documents its writes made, before and after.
set -euo pipefail
env_file=${1:?env file}
connections=${2:-16}
seconds=${3:-20}
anchors=${4:-}
here=$(cd "$(dirname "$0")" && pwd)
conninfo=$(sed -n 's/^NORVO_STANDIN_PGCONN=//p' "$env_file")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
logs=$(mktemp -d /tmp/norvo-pgbench.XXXXXX)
remove_written() { "$pg_bin/psql" -q -X -v ON_ERROR_STOP=1 -d "$conninfo" \
    -c "DELETE FROM public.norvo_documents WHERE collection_path = 'pgbench'" >/dev/null; }
trap 'rm -rf "$logs"; remove_written || true' EXIT
remove_written
cd "$logs"
"$pg_bin/pgbench" -n -c "$connections" -j 4 -T "$seconds" -f "$here/pgbench/read.sql@7" -f "$here/pgbench/write.sql@3" \
    -l --log-prefix=tx "$conninfo" > summary
grep -E 'number of (clients|transactions actually)|latency average|tps|failed' summary
tps=$(sed -n 's/^tps = \([0-9.]*\).*/\1/p' summary | head -n 1)
tps=$(printf '%.2f' "${tps:-0}")
# Transaction latencies are in microseconds, the third column of the per-transaction log.
cat tx* | awk '{print $3}' | sort -n | awk '{v[NR]=$1} END {
    if (NR == 0) exit 1;
    p50 = v[int(NR * 0.50) > 0 ? int(NR * 0.50) : 1]; p99 = v[int(NR * 0.99) > 0 ? int(NR * 0.99) : 1];
    printf "%.3f %.3f %.3f %d\n", p50 / 1000, p99 / 1000, v[NR] / 1000, NR }' > quantiles
read -r p50 p99 max count < quantiles
echo "transaction latency p50 $p50 ms  p99 $p99 ms  max $max ms ($count transactions)"
printf 'RESULT\tpgbench %s connections: transactions/s\t%s\ttx/s\t-\t-\t-\n' "$connections" "$tps"
printf 'RESULT\tpgbench %s connections: latency p50\t%s\tms\t-\t-\t-\n' "$connections" "$p50"
printf 'RESULT\tpgbench %s connections: latency p99\t%s\tms\t-\t-\t-\n' "$connections" "$p99"
if [ -n "$anchors" ]; then
    printf 'connections %s\ntps %s\np50 %s\np99 %s\n' "$connections" "$tps" "$p50" "$p99" > "$anchors"
fi
