#!/usr/bin/env bash
# What the access rules add to a write: the REST upsert of documents as a signed-in account beside
# the same statement run as the server itself (no row policies, no guard), on one warm connection
# of the stand-in's own database, with EXPLAIN (ANALYZE, BUFFERS). Each run is a transaction of its
# own that rolls back, as a request is one, so that every run finds the same stored rows.
#   write_guard.sh ENV_FILE [RUNS]      (NORVO_BENCH_PLANS=1 shows each case's last signed-in plan)
# Prints the p50 execution times as RESULT lines (anchor: the server's own statement), and the
# guard trigger's share of the signed-in runs. Removes the documents it seeded, before and after.
set -euo pipefail
env_file=${1:?env file}
runs=${2:-21}
conninfo=$(sed -n 's/^NORVO_STANDIN_PGCONN=//p' "$env_file")
pg_bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
psql_() { "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -d "$conninfo" "$@"; }
work=$(mktemp -d /tmp/norvo-write-guard.XXXXXX)
manager=b0000000-0000-4000-8000-0000000000a1
teacher=b0000000-0000-4000-8000-0000000000a2

remove_seeded() {
    psql_ -c "DELETE FROM public.norvo_documents WHERE path LIKE 'students/bw\_%' OR path LIKE 'attendance/lesson\_${teacher}\_bw\_%'
              OR path IN ('users/$manager', 'users/$teacher', 'schools/bwS1')" >/dev/null
}
trap 'rm -rf "$work"; remove_seeded || true' EXIT
remove_seeded

# A manager and a teacher of one school, 100 of its students, a day of their attendance.
psql_ >/dev/null <<SQL
INSERT INTO public.norvo_documents (path, collection_path, document_id, data) VALUES
    ('users/$manager', 'users', '$manager', '{"uid": "$manager", "role": "manager", "schoolId": "bwS1",
        "email": "bw.manager@dovrane.school", "username": "bw.manager", "fullName": "مدير"}'),
    ('users/$teacher', 'users', '$teacher', '{"uid": "$teacher", "role": "teacher", "schoolIds": ["bwS1"],
        "email": "bw.teacher@dovrane.school", "username": "bw.teacher", "fullName": "مدرس"}'),
    ('schools/bwS1', 'schools', 'bwS1', '{"name": "مدرسة", "investorId": "bwInv"}');
INSERT INTO public.norvo_documents (path, collection_path, document_id, data)
SELECT 'students/bw_' || i, 'students', 'bw_' || i,
       jsonb_build_object('schoolId', 'bwS1', 'fullName', 'طالب ' || i, 'sectionId', 'sec1', 'gradeId', 'g1',
                          'guardianPhone', '0770000' || i, 'sortOrder', i)
FROM generate_series(0, 99) i;
INSERT INTO public.norvo_documents (path, collection_path, document_id, data)
SELECT 'attendance/lesson_${teacher}_bw_' || i, 'attendance', 'lesson_${teacher}_bw_' || i,
       jsonb_build_object('schoolId', 'bwS1', 'studentId', 'bw_' || i, 'date', '2026-12-17', 'teacherId', '$teacher',
                          'attendanceType', 'lesson', 'status', 'حاضر')
FROM generate_series(0, 99) i;
ANALYZE public.norvo_documents;
SQL

# The statement the REST API builds for an upsert of these rows (rest_api.cpp).
upsert() { # COLLECTION ID_PREFIX FIRST COUNT DATA_SQL (an expression over i)
    cat <<SQL
WITH _w AS (INSERT INTO public.norvo_documents AS _t (path, collection_path, document_id, data, updated_at)
    SELECT (_e._j).path, (_e._j).collection_path, (_e._j).document_id, (_e._j).data, (_e._j).updated_at
    FROM (SELECT _s.v, jsonb_populate_record(NULL::public.norvo_documents, _s.v) AS _j
          FROM jsonb_array_elements('$(psql_ -At -c "SELECT jsonb_agg(jsonb_build_object('path', '$1/$2' || i,
              'collection_path', '$1', 'document_id', '$2' || i, 'data', $5, 'updated_at', '2026-12-18T07:00:00Z'))
              FROM generate_series($3, $3 + $4 - 1) i")'::jsonb) WITH ORDINALITY AS _s(v, n) ORDER BY _s.n OFFSET 0) AS _e
    ON CONFLICT (path) DO UPDATE SET collection_path = EXCLUDED.collection_path, document_id = EXCLUDED.document_id,
        data = EXCLUDED.data, updated_at = EXCLUDED.updated_at
    RETURNING 1 AS _one)
SELECT count(*) FROM _w
SQL
}
student="jsonb_build_object('schoolId', 'bwS1', 'fullName', 'طالب ' || i, 'sectionId', 'sec2', 'gradeId', 'g1',
                            'guardianPhone', '0770000' || i, 'sortOrder', i)"
marked="jsonb_build_object('schoolId', 'bwS1', 'studentId', 'bw_' || i, 'date', '2026-12-17', 'teacherId', '$teacher',
                           'attendanceType', 'lesson', 'status', 'غائب')"

# NAME ACCOUNT STATEMENT: the runs as the account, then as the server, in one session each.
cases=()
add_case() { printf '%s\n' "$3" > "$work/$1.sql"; cases+=("$1|$2"); }
add_case "students: upsert of 1 stored row (manager)" "$manager" "$(upsert students bw_ 0 1 "$student")"
add_case "students: upsert of 100 stored rows (manager)" "$manager" "$(upsert students bw_ 0 100 "$student")"
add_case "students: upsert of 100 new rows (manager)" "$manager" "$(upsert students bw_ 100 100 "$student")"
add_case "attendance: upsert of 100 stored rows (teacher)" "$teacher" "$(upsert attendance "lesson_${teacher}_bw_" 0 100 "$marked")"

session() { # ACCOUNT(or -) SQL_FILE RUNS [known]: one psql session, the statement explained RUNS
    # times; "known": the caller already looked up in the transaction, as by an earlier statement.
    local account=$1 file=$2 count=$3 known=${4:-} i
    {
        for i in $(seq 1 "$count"); do
            echo "BEGIN;"
            if [ "$account" != - ]; then
                echo "SELECT set_config('role', 'authenticated', true), set_config('request.jwt.claims',
                      '{\"sub\": \"$account\", \"role\": \"authenticated\", \"email\": \"x@dovrane.school\"}', true) \\g /dev/null"
                if [ -n "$known" ]; then echo "SELECT norvo_access.caller() \\g /dev/null"; fi
            fi
            echo "EXPLAIN (ANALYZE, BUFFERS)"
            cat "$file"
            echo ";"
            echo "ROLLBACK;"
        done
    } | psql_ -At
}
# The p50 of the lines' numbers, in ms.
p50() { sort -n | awk '{v[NR]=$1} END { if (NR == 0) { print "-"; exit } printf "%.3f\n", v[int((NR + 1) / 2)] }'; }

for entry in "${cases[@]}"; do
    name=${entry%%|*}
    account=${entry##*|}
    file="$work/$name.sql"
    # The first write of a fresh session, then the warm ones (the first runs warm the session up).
    first=$(session "$account" "$file" 1 | sed -n 's/^Execution Time: \([0-9.]*\) ms/\1/p')
    session "$account" "$file" $((runs + 3)) > "$work/signed"
    session "$account" "$file" $((runs + 3)) known > "$work/known"
    session - "$file" $((runs + 3)) > "$work/server"
    signed=$(sed -n 's/^Execution Time: \([0-9.]*\) ms/\1/p' "$work/signed" | tail -n "$runs" | p50)
    server=$(sed -n 's/^Execution Time: \([0-9.]*\) ms/\1/p' "$work/server" | tail -n "$runs" | p50)
    known=$(sed -n 's/^Execution Time: \([0-9.]*\) ms/\1/p' "$work/known" | tail -n "$runs" | p50)
    guard=$(sed -n 's/^Trigger norvo_documents_guard[^:]*: time=\([0-9.]*\).*/\1/p' "$work/signed" | tail -n "$runs" | p50)
    if [ "${NORVO_BENCH_PLANS:-0}" = 1 ]; then
        awk '/QUERY PLAN|^CTE|^ *->|^Aggregate|^Planning|^Trigger|^Execution/' "$work/signed" | tail -n 40
    fi
    ratio=$(awk -v a="$signed" -v b="$server" 'BEGIN { printf "%.2f", a / b }')
    known_ratio=$(awk -v a="$known" -v b="$server" 'BEGIN { printf "%.2f", a / b }')
    echo "$name: signed in p50 $signed ms (guard trigger $guard ms, first of a session $first ms;" \
         "$known ms with the caller known), server $server ms, ${ratio}x"
    printf 'RESULT\t%s, signed in: p50\t%s\tms\tthe server itself\t%s\t%s\n' "$name" "$signed" "$server" "$ratio"
    printf 'RESULT\t%s, signed in, caller known: p50\t%s\tms\tthe server itself\t%s\t%s\n' "$name" "$known" "$server" \
        "$known_ratio"
    printf 'RESULT\t%s, signed in: first of a session\t%s\tms\t-\t-\t-\n' "$name" "$first"
done
