-- The statements the stand-in runs for one read of the load benchmark.
\set k random(0, 999)
SELECT json_build_object('columns', (SELECT coalesce(json_agg(json_build_object('name', a.attname, 'type', format_type(a.atttypid, a.atttypmod), 'default', pg_get_expr(d.adbin, d.adrelid), 'generated', a.attgenerated <> '') ORDER BY a.attnum), '[]') FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped), 'pk', (SELECT coalesce(json_agg(a.attname ORDER BY k.n), '[]') FROM pg_index i CROSS JOIN LATERAL unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, n) JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum WHERE i.indrelid = c.oid AND i.indisprimary))::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' AND c.relname = 'norvo_documents' AND c.relkind IN ('r', 'v', 'm', 'p', 'f');
BEGIN;
SELECT set_config('role', 'service_role', true), set_config('request.jwt.claims', '{"role":"service_role"}', true), set_config('statement_timeout', '0', true);
SELECT coalesce(json_agg(_r), '[]'::json)::text, count(*) FROM (SELECT _t."path" AS "path", _t."data" AS "data" FROM public."norvo_documents" AS _t WHERE _t."collection_path" = 'bench' AND _t."document_id" = 'seed-' || :k ORDER BY _t."path" ASC LIMIT 1000) _r;
COMMIT;
