-- Reads that stay fast under the row policies.
--
-- The read rules are data, but evaluating them row by row through permits() and readable_data()
-- costs a query per row (some 200 µs). Whenever the rules change, the two functions below are
-- written afresh from them as plain code, one branch per collection, which the policy runs in a
-- couple of microseconds. They answer exactly what permits(c, 'read', ...) and readable_data()
-- answer; the access tests hold both to that. The write rules are compiled alongside:
-- write_permits() for the row policies, write_changes() for the write guard's change limits, so
-- that a write runs only its collection's checks.

-- Whether any element of a JSON list, trimmed, is one of the caller's schools.
CREATE OR REPLACE FUNCTION norvo_access.list_in_schools(p_list jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT jsonb_typeof(p_list) = 'array' AND EXISTS (
        SELECT 1 FROM jsonb_array_elements_text(p_list) e WHERE btrim(e) <> '' AND p_schools ? btrim(e))
$$;

-- Whether an assignment of a profile's list names one of the caller's schools.
CREATE OR REPLACE FUNCTION norvo_access.assignments_in_schools(p_list jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT EXISTS (
        SELECT 1 FROM jsonb_array_elements(CASE WHEN jsonb_typeof(p_list) = 'array' THEN p_list ELSE '[]'::jsonb END) x
        WHERE jsonb_typeof(x) = 'object' AND jsonb_typeof(x -> 'schoolId') = 'string'
          AND btrim(x ->> 'schoolId') <> '' AND p_schools ? btrim(x ->> 'schoolId'))
$$;

-- Whether the student the record names belongs to one of the caller's schools.
CREATE OR REPLACE FUNCTION norvo_access.student_in_schools(p_data jsonb, p_schools jsonb) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT jsonb_typeof(p_data -> 'studentId') = 'string' AND EXISTS (
        SELECT 1 FROM public.norvo_documents st
        WHERE st.collection_path = 'students' AND st.document_id = btrim(p_data ->> 'studentId')
          AND jsonb_typeof(st.data -> 'schoolId') = 'string'
          AND p_schools ? btrim(st.data ->> 'schoolId'))
$$;
REVOKE ALL ON FUNCTION norvo_access.list_in_schools(jsonb, jsonb), norvo_access.student_in_schools(jsonb, jsonb),
    norvo_access.assignments_in_schools(jsonb, jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.list_in_schools(jsonb, jsonb), norvo_access.student_in_schools(jsonb, jsonb),
    norvo_access.assignments_in_schools(jsonb, jsonb) TO anon, authenticated, service_role;

-- One rule's role and scope as code over c (the caller), d (the data) and id (the document id),
-- exactly as permits() and in_scope() judge them; never NULL.
CREATE OR REPLACE FUNCTION norvo_access.rule_code(p_roles text[], p_scope text, p_fields text[]) RETURNS text
    LANGUAGE plpgsql IMMUTABLE SET search_path = ''
AS $$
DECLARE
    role_code text := 'true';
    scope_code text;
    parts text[] := '{}';
    f text;
BEGIN
    IF cardinality(p_roles) > 0 THEN
        role_code := format('(c ->> %L) = ANY (%L::text[])', 'role', p_roles);
    END IF;
    IF p_scope = 'anyone' THEN
        scope_code := 'true';
    ELSIF p_scope = 'signed_in' THEN
        scope_code := '(c ->> ''uid'') IS NOT NULL';
    ELSIF p_scope = 'admin' THEN
        scope_code := 'coalesce((c ->> ''admin'')::boolean, false)';
    ELSIF p_scope = 'document' THEN
        scope_code := format('id = ANY (%L::text[])', p_fields);
    ELSIF p_scope IN ('own', 'addressed', 'school', 'school_student') THEN
        FOREACH f IN ARRAY p_fields LOOP
            IF p_scope = 'own' THEN
                parts := parts || CASE
                    WHEN f = '_id' THEN 'id = (c ->> ''uid'')'
                    WHEN f = '_studentId' THEN '((c ->> ''studentId'') <> '''' AND id = (c ->> ''studentId''))'
                    WHEN f = '_studentSchool' THEN '((c ->> ''studentSchool'') <> '''' AND id = (c ->> ''studentSchool''))'
                    WHEN f = '_followed' THEN '((c ->> ''follows'') <> '''' AND id = (c ->> ''follows''))'
                    WHEN f = '_ownStudent' THEN
                        '((c ->> ''studentId'') <> '''' AND jsonb_typeof(d -> ''studentId'') = ''string'' AND btrim(d ->> ''studentId'') = (c ->> ''studentId''))'
                    WHEN f = '_record' THEN 'norvo_access.record_of_email(d, c ->> ''email'')'
                    WHEN f = '_username' THEN
                        '((c ->> ''username'') <> '''' AND lower(btrim(d ->> ''username'')) = (c ->> ''username''))'
                    WHEN f = '_managerEmail' THEN
                        '((c ->> ''email'') <> '''' AND lower(btrim(d ->> ''managerEmail'', E'' \t\r\n'')) = (c ->> ''email''))'
                    WHEN f = '_driverStudent' THEN 'norvo_access.rides_with_driver(d, c ->> ''uid'')'
                    WHEN f = '_ownKeyNoSchool' THEN
                        '(jsonb_typeof(d -> ''investorKey'') = ''string'' AND (d ->> ''investorKey'') = (c ->> ''uid'') AND norvo_access.names_no_school(d, c -> ''schools''))'
                    WHEN f = '_ownKeyNoStudent' THEN
                        '(jsonb_typeof(d -> ''investorKey'') = ''string'' AND (d ->> ''investorKey'') = (c ->> ''uid'') AND coalesce(btrim(d ->> ''studentId''), '''') = '''' AND norvo_access.students_named_in(d, ''[]''::jsonb))'
                    WHEN f LIKE '\_%' THEN 'false'
                    ELSE format('(d ->> %L) = (c ->> ''uid'')', f) END;
            ELSIF p_scope = 'addressed' THEN
                parts := parts || format('((d ->> %1$L) = (c ->> ''uid'') OR (jsonb_typeof(d -> %1$L) = ''array'' AND (d -> %1$L) ? (c ->> ''uid'')))', f);
            ELSE
                -- The special names, then the field of that name, as in_scope() tries both.
                parts := parts || CASE
                    WHEN f = '_id' THEN '((c -> ''schools'') ? id)'
                    WHEN f = '_student' THEN 'norvo_access.student_in_schools(d, c -> ''schools'')'
                    WHEN f = '_assignments' THEN
                        '(jsonb_typeof(d -> ''assignments'') = ''array'' AND norvo_access.assignments_in_schools(d -> ''assignments'', c -> ''schools''))'
                    WHEN f = '_department' THEN 'norvo_access.follows_department(d, c -> ''investors'')'
                    WHEN f = '_founder' THEN 'norvo_access.founder_covers(d, c -> ''schools'')'
                    WHEN f = '_committee' THEN '((d ->> ''role'') = ''examCommittee'')'
                    WHEN f = '_decisionSettings' THEN
                        '((d ->> ''type'') = ''examDecisionSettings'' AND jsonb_typeof(d -> ''schoolId'') = ''string'' AND btrim(d ->> ''schoolId'') <> '''' AND (c -> ''schools'') ? btrim(d ->> ''schoolId''))'
                    WHEN f = '_contentRequest' THEN
                        '((d ->> ''type'') = ''teacherSubmissionContentApprovalRequest'' AND jsonb_typeof(d -> ''schoolId'') = ''string'' AND btrim(d ->> ''schoolId'') <> '''' AND (c -> ''schools'') ? btrim(d ->> ''schoolId''))'
                    ELSE 'false' END;
                parts := parts || format('((jsonb_typeof(d -> %1$L) = ''string'' AND btrim(d ->> %1$L) <> '''' AND (c -> ''schools'') ? btrim(d ->> %1$L)) OR (jsonb_typeof(d -> %1$L) = ''array'' AND norvo_access.list_in_schools(d -> %1$L, c -> ''schools'')))', f);
            END IF;
        END LOOP;
        scope_code := CASE WHEN cardinality(parts) = 0 THEN 'false'
                           ELSE '(c ->> ''uid'') IS NOT NULL AND (' || array_to_string(parts, ' OR ') || ')' END;
        -- A record of the caller's school names no school and no student outside the caller's.
        IF p_scope = 'school_student' AND cardinality(parts) > 0 THEN
            FOREACH f IN ARRAY p_fields LOOP
                IF f NOT LIKE '\_%' THEN
                    scope_code := scope_code || format(' AND norvo_access.schools_named_in(d -> %L, c -> ''schools'')', f);
                END IF;
            END LOOP;
            scope_code := scope_code || ' AND norvo_access.students_named_in(d, c -> ''schools'')';
        END IF;
    ELSE
        scope_code := 'false';
    END IF;
    RETURN format('coalesce(%s AND (%s), false)', role_code, scope_code);
END
$$;

-- Statements that return for the collection names[i] (sorted by their bytes) what codes[i] gives,
-- else fallback, halving the names at each step. With p_values a code is an expression, and the last
-- few names are told apart by one CASE; else a code is statements ending in a RETURN. A call then
-- compares a few names, and a transaction's first call sets up only what it runs, where one
-- expression over every collection is set up whole in each transaction (about a millisecond).
DROP FUNCTION IF EXISTS norvo_access.dispatch_code(text[], text[], text);
CREATE OR REPLACE FUNCTION norvo_access.dispatch_code(p_names text[], p_codes text[], p_fallback text,
                                                      p_values boolean DEFAULT false) RETURNS text
    LANGUAGE plpgsql IMMUTABLE SET search_path = ''
AS $$
DECLARE
    n integer := coalesce(cardinality(p_names), 0);
    half integer;
    code text := '';
BEGIN
    IF p_values AND n <= 8 THEN
        FOR i IN 1 .. n LOOP
            code := code || format(E'\n        WHEN %L THEN %s', p_names[i], p_codes[i]);
        END LOOP;
        RETURN CASE WHEN n = 0 THEN format(E'\n    RETURN %s;', p_fallback)
                    ELSE format(E'\n    RETURN CASE coll%s\n        ELSE %s END;', code, p_fallback) END;
    END IF;
    IF NOT p_values AND n <= 4 THEN
        FOR i IN 1 .. n LOOP
            code := code || format(E'\n    IF coll = %L THEN%s\n    END IF;', p_names[i], p_codes[i]);
        END LOOP;
        RETURN code || E'\n    ' || p_fallback;
    END IF;
    half := n / 2;
    RETURN format(E'\n    IF coll COLLATE "C" < %L THEN%s\n    END IF;%s', p_names[half + 1],
                  replace(norvo_access.dispatch_code(p_names[1:half], p_codes[1:half], p_fallback, p_values),
                          E'\n', E'\n    '),
                  norvo_access.dispatch_code(p_names[half + 1:n], p_codes[half + 1:n], p_fallback, p_values));
END
$$;

-- Writes norvo_access.read_permits, read_data, read_shapes, write_permits, write_changes and
-- write_view from the rules and secret fields.
-- No SET clause on the written functions: it would cost more than the checks themselves; every
-- name in them is qualified. The check's cost is set high so that the planner walks an index in
-- the order asked for and checks only the rows of the page, rather than checking them all and
-- sorting.
CREATE OR REPLACE FUNCTION norvo_access.compile_read_rules() RETURNS void
    LANGUAGE plpgsql SET search_path = ''
AS $compile$
DECLARE
    coll text;
    data_code text := '';
    any_rule text;
    whole text;
    listed text;
    secrets text;
    s record;
    shaped text[];
    block text;
    read_names text[] := '{}';
    permits_codes text[] := '{}';
    view_codes text[] := '{}';
    op text;
    names text[];
    codes text[];
    write_code text := '';
    changes_code text := '';
BEGIN
    -- Two writers of rules at once would replace the functions over each other.
    PERFORM pg_advisory_xact_lock(hashtext('norvo_access.compile_read_rules'));
    FOR coll IN SELECT DISTINCT collection FROM norvo_access.rules WHERE operation = 'read'
                UNION SELECT DISTINCT collection FROM norvo_access.secret_fields ORDER BY 1 LOOP
        SELECT string_agg(norvo_access.rule_code(r.roles, r.scope, r.scope_fields), E'\n            OR ' ORDER BY r.id),
               string_agg(norvo_access.rule_code(r.roles, r.scope, r.scope_fields), E'\n            OR ' ORDER BY r.id)
                   FILTER (WHERE r.fields IS NULL),
               string_agg(format('IF %s THEN listed := listed || %L::text[]; END IF;',
                                 norvo_access.rule_code(r.roles, r.scope, r.scope_fields), r.fields), E'\n            '
                          ORDER BY r.id) FILTER (WHERE r.fields IS NOT NULL)
        INTO any_rule, whole, listed
        FROM norvo_access.rules r WHERE r.collection = coll AND r.operation = 'read';

        read_names := read_names || coll;
        permits_codes := permits_codes || coalesce(any_rule, 'false');

        secrets := '';
        FOR s IN SELECT f.field, f.reader_roles FROM norvo_access.secret_fields f WHERE f.collection = coll
                 ORDER BY f.field LOOP
            secrets := secrets || format(E'\n        IF shown ? %L AND NOT (%s) THEN shown := shown - %L; END IF;',
                s.field,
                'coalesce((c ->> ''admin'')::boolean, false)'
                    || CASE WHEN coll = 'users' THEN ' OR ' || norvo_access.rule_code('{}', 'own', '{_id,uid}') ELSE '' END
                    || CASE WHEN cardinality(s.reader_roles) = 0 THEN ''
                            ELSE ' OR ' || norvo_access.rule_code(s.reader_roles, 'school', '{schoolId,schoolIds}') END,
                s.field);
        END LOOP;
        block := CASE WHEN whole IS NULL AND listed IS NULL THEN E'\n        shown := ''{}''::jsonb;'
                    ELSE format(E'\n        IF NOT (%s) THEN', coalesce(whole, 'false'))
                         || CASE WHEN listed IS NULL THEN E'\n            shown := ''{}''::jsonb;'
                                 ELSE E'\n            ' || listed
                                      || E'\n            SELECT coalesce(jsonb_object_agg(e.key, e.value), ''{}''::jsonb) INTO shown'
                                      || E'\n            FROM jsonb_each(d) e WHERE e.key = ANY (listed);' END
                         || E'\n        END IF;' END
            || secrets || E'\n        RETURN shown;';
        data_code := data_code || format(E'\n    IF coll = %L THEN', coll) || block || E'\n    END IF;';
        -- The write guard's view: NULL when the writer sees the document whole.
        view_codes := view_codes || CASE
            WHEN listed IS NULL AND secrets = '' THEN
                format(E'\n        IF NOT (%s) THEN\n            RETURN ''{}''::jsonb;\n        END IF;\n        RETURN NULL;',
                       coalesce(whole, 'false'))
            WHEN whole IS NOT NULL AND secrets = '' THEN
                format(E'\n        IF %s THEN\n            RETURN NULL;\n        END IF;', whole) || block
            ELSE block END;
    END LOOP;
    SELECT coalesce(array_agg(x.n ORDER BY x.n COLLATE "C"), '{}'), coalesce(array_agg(x.p ORDER BY x.n COLLATE "C"), '{}'),
           coalesce(array_agg(x.v ORDER BY x.n COLLATE "C"), '{}')
    INTO read_names, permits_codes, view_codes
    FROM unnest(read_names, permits_codes, view_codes) x(n, p, v);

    -- The collection's rules as one expression, reached by halves (dispatch_code): the policy runs it
    -- for every row, and each statement of a function costs more than a branch of an expression.
    EXECUTE format($f$
CREATE OR REPLACE FUNCTION norvo_access.read_permits(c jsonb, coll text, id text, d jsonb) RETURNS boolean
    LANGUAGE plpgsql STABLE COST 1000
AS $body$
BEGIN
    -- Only a missing value is replaced: an assignment copies the value, which may hold megabytes.
    IF d IS NULL THEN
        d := '{}'::jsonb;
    END IF;
    IF coalesce((c ->> 'service')::boolean, false) THEN
        RETURN true;
    END IF;
    IF coalesce((c ->> 'off')::boolean, false) THEN
        RETURN (coll = 'users' AND (id = (c ->> 'uid') OR coalesce((d ->> 'uid') = (c ->> 'uid'), false)))
            OR norvo_access.read_permits(c - 'uid' - 'off' - 'email' - 'username', coll, id, d);
    END IF;%s
END
$body$$f$, norvo_access.dispatch_code(read_names, permits_codes, 'false', true));

    EXECUTE format($f$
CREATE OR REPLACE FUNCTION norvo_access.read_data(c jsonb, coll text, id text, d jsonb) RETURNS jsonb
    LANGUAGE plpgsql STABLE
AS $body$
DECLARE
    shown jsonb := d;
    listed text[] := '{}';
BEGIN
    IF d IS NULL OR jsonb_typeof(d) <> 'object' OR coalesce((c ->> 'service')::boolean, false) THEN
        RETURN d;
    END IF;
    c := norvo_access.seen_as_caller(c, coll, id, d);%s
    RETURN '{}'::jsonb;
END
$body$$f$, data_code);

    -- The collections whose documents a reader may see only in part: a read rule naming fields,
    -- or a secret field. Of any other collection a row the policy lets through is shown whole, so
    -- reads skip read_data() for it. Plain SQL, which the planner folds into the query.
    SELECT coalesce(array_agg(x.collection ORDER BY x.collection), '{}') INTO shaped
    FROM (SELECT r.collection FROM norvo_access.rules r WHERE r.operation = 'read' AND r.fields IS NOT NULL
          UNION SELECT f.collection FROM norvo_access.secret_fields f) x;
    EXECUTE format($f$
CREATE OR REPLACE FUNCTION norvo_access.read_shapes(coll text) RETURNS boolean
    LANGUAGE sql STABLE
AS $body$ SELECT coll = ANY (%L::text[]) $body$$f$, shaped);

    REVOKE ALL ON FUNCTION norvo_access.read_permits(jsonb, text, text, jsonb),
        norvo_access.read_data(jsonb, text, text, jsonb), norvo_access.read_shapes(text) FROM PUBLIC;
    GRANT EXECUTE ON FUNCTION norvo_access.read_permits(jsonb, text, text, jsonb),
        norvo_access.read_data(jsonb, text, text, jsonb), norvo_access.read_shapes(text)
        TO anon, authenticated, service_role;

    -- The write rules the same way: the row policies' check, one branch per operation and
    -- collection, and the change limits the write guard applies. Their search path is fixed: a
    -- function's plans are made again whenever it is called under another one, and the policies
    -- run under the caller's while the guard runs under its own.
    FOREACH op IN ARRAY ARRAY['create', 'update', 'delete'] LOOP
        SELECT coalesce(array_agg(x.collection ORDER BY x.collection COLLATE "C"), '{}'),
               coalesce(array_agg(x.code ORDER BY x.collection COLLATE "C"), '{}')
        INTO names, codes
        FROM (SELECT r.collection, string_agg(norvo_access.rule_code(r.roles, r.scope, r.scope_fields),
                                              E'\n            OR ' ORDER BY r.id) AS code
              FROM norvo_access.rules r WHERE r.operation = op GROUP BY r.collection) x;
        write_code := write_code || format(E'\n    IF op = %L THEN%s\n    END IF;', op,
                                           replace(norvo_access.dispatch_code(names, codes, 'false', true), E'\n', E'\n    '));
        CONTINUE WHEN op = 'delete';
        -- NULL when a rule without a limit applies, else the fields of the limited rules that do.
        SELECT coalesce(array_agg(x.collection ORDER BY x.collection COLLATE "C"), '{}'),
               coalesce(array_agg(format(E'CASE WHEN %s THEN NULL\n                ELSE %s END',
                                         coalesce(x.unlimited, 'false'), coalesce(x.limited, '''{}''::text[]'))
                                  ORDER BY x.collection COLLATE "C"), '{}')
        INTO names, codes
        FROM (SELECT r.collection,
                     string_agg(norvo_access.rule_code(r.roles, r.scope, r.scope_fields), ' OR ' ORDER BY r.id)
                         FILTER (WHERE r.changes IS NULL) AS unlimited,
                     string_agg(format('(CASE WHEN %s THEN %L::text[] ELSE ''{}''::text[] END)',
                                       norvo_access.rule_code(r.roles, r.scope, r.scope_fields), r.changes),
                                E'\n                || ' ORDER BY r.id) FILTER (WHERE r.changes IS NOT NULL) AS limited
              FROM norvo_access.rules r WHERE r.operation = op GROUP BY r.collection) x;
        changes_code := changes_code || format(E'\n    IF op = %L THEN%s\n    END IF;', op,
                                               replace(norvo_access.dispatch_code(names, codes, '''{}''::text[]', true),
                                                       E'\n', E'\n    '));
    END LOOP;

    -- The write operations; reads are read_permits'.
    EXECUTE format($f$
CREATE OR REPLACE FUNCTION norvo_access.write_permits(c jsonb, op text, coll text, id text, d jsonb) RETURNS boolean
    LANGUAGE plpgsql STABLE SET search_path = ''
AS $body$
BEGIN
    IF d IS NULL THEN
        d := '{}'::jsonb;
    END IF;
    IF coalesce((c ->> 'service')::boolean, false) THEN
        RETURN true;
    END IF;
    -- A switched-off account writes nothing.
    IF coalesce((c ->> 'off')::boolean, false) THEN
        RETURN false;
    END IF;%s
    RETURN false;
END
$body$$f$, write_code);

    -- The caller as it is, as the guard has always judged the limits: a switched-off caller's
    -- write is refused by the row policies whatever they say.
    EXECUTE format($f$
CREATE OR REPLACE FUNCTION norvo_access.write_changes(c jsonb, op text, coll text, id text, d jsonb) RETURNS text[]
    LANGUAGE plpgsql STABLE SET search_path = ''
AS $body$
BEGIN
    IF d IS NULL THEN
        d := '{}'::jsonb;
    END IF;%s
    RETURN '{}'::text[];
END
$body$$f$, changes_code);

    -- What the write guard sees of a stored document: read_data(), or NULL when that is the whole
    -- document, so that the guard merges nothing back.
    EXECUTE format($f$
CREATE OR REPLACE FUNCTION norvo_access.write_view(c jsonb, coll text, id text, d jsonb) RETURNS jsonb
    LANGUAGE plpgsql STABLE SET search_path = ''
AS $body$
DECLARE
    shown jsonb := d;
    listed text[] := '{}';
BEGIN
    IF d IS NULL OR jsonb_typeof(d) <> 'object' OR coalesce((c ->> 'service')::boolean, false) THEN
        RETURN d;
    END IF;
    c := norvo_access.seen_as_caller(c, coll, id, d);%s
END
$body$$f$, norvo_access.dispatch_code(read_names, view_codes, 'RETURN ''{}''::jsonb;'));

    REVOKE ALL ON FUNCTION norvo_access.write_permits(jsonb, text, text, text, jsonb),
        norvo_access.write_changes(jsonb, text, text, text, jsonb), norvo_access.write_view(jsonb, text, text, jsonb)
        FROM PUBLIC;
    GRANT EXECUTE ON FUNCTION norvo_access.write_permits(jsonb, text, text, text, jsonb),
        norvo_access.write_changes(jsonb, text, text, text, jsonb), norvo_access.write_view(jsonb, text, text, jsonb)
        TO anon, authenticated, service_role;
END
$compile$;
REVOKE ALL ON FUNCTION norvo_access.rule_code(text[], text, text[]), norvo_access.compile_read_rules(),
    norvo_access.dispatch_code(text[], text[], text, boolean) FROM PUBLIC;

-- Statement triggers, with the changed rows, so that a statement changing nothing (the test reset
-- deleting no rule) compiles nothing.
CREATE OR REPLACE FUNCTION norvo_access.recompile_read_rules() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    -- Apart: a truncation has no changed rows to name.
    IF TG_OP = 'TRUNCATE' THEN
        PERFORM norvo_access.compile_read_rules();
    ELSIF EXISTS (SELECT 1 FROM changed_rows) THEN
        PERFORM norvo_access.compile_read_rules();
    END IF;
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.recompile_read_rules() FROM PUBLIC;

DO $$
DECLARE
    t text;
BEGIN
    FOREACH t IN ARRAY ARRAY['rules', 'secret_fields'] LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS norvo_access_%1$s_compiled ON norvo_access.%1$I', t);
        EXECUTE format('DROP TRIGGER IF EXISTS norvo_access_%1$s_inserted ON norvo_access.%1$I', t);
        EXECUTE format('DROP TRIGGER IF EXISTS norvo_access_%1$s_updated ON norvo_access.%1$I', t);
        EXECUTE format('DROP TRIGGER IF EXISTS norvo_access_%1$s_deleted ON norvo_access.%1$I', t);
        EXECUTE format('DROP TRIGGER IF EXISTS norvo_access_%1$s_truncated ON norvo_access.%1$I', t);
        EXECUTE format('CREATE TRIGGER norvo_access_%1$s_inserted AFTER INSERT ON norvo_access.%1$I '
                       'REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT '
                       'EXECUTE FUNCTION norvo_access.recompile_read_rules()', t);
        EXECUTE format('CREATE TRIGGER norvo_access_%1$s_updated AFTER UPDATE ON norvo_access.%1$I '
                       'REFERENCING NEW TABLE AS changed_rows FOR EACH STATEMENT '
                       'EXECUTE FUNCTION norvo_access.recompile_read_rules()', t);
        EXECUTE format('CREATE TRIGGER norvo_access_%1$s_deleted AFTER DELETE ON norvo_access.%1$I '
                       'REFERENCING OLD TABLE AS changed_rows FOR EACH STATEMENT '
                       'EXECUTE FUNCTION norvo_access.recompile_read_rules()', t);
        EXECUTE format('CREATE TRIGGER norvo_access_%1$s_truncated AFTER TRUNCATE ON norvo_access.%1$I '
                       'FOR EACH STATEMENT EXECUTE FUNCTION norvo_access.recompile_read_rules()', t);
    END LOOP;
END
$$;

SELECT norvo_access.compile_read_rules();

DROP POLICY IF EXISTS norvo_documents_read ON public.norvo_documents;
CREATE POLICY norvo_documents_read ON public.norvo_documents
    FOR SELECT TO anon, authenticated
    USING (norvo_access.read_permits((SELECT norvo_access.caller()), collection_path, document_id, data));

-- The write policies of 030 on the compiled checks.
CREATE OR REPLACE FUNCTION norvo_access.stored_updatable(p_caller jsonb, p_path text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT EXISTS (SELECT 1 FROM public.norvo_documents d
                   WHERE d.path = p_path
                     AND norvo_access.write_permits(p_caller, 'update', d.collection_path, d.document_id, d.data))
$$;
REVOKE ALL ON FUNCTION norvo_access.stored_updatable(jsonb, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION norvo_access.stored_updatable(jsonb, text) TO anon, authenticated, service_role;

DROP POLICY IF EXISTS norvo_documents_create ON public.norvo_documents;
CREATE POLICY norvo_documents_create ON public.norvo_documents
    FOR INSERT TO anon, authenticated
    WITH CHECK (norvo_access.write_permits((SELECT norvo_access.caller()), 'create', collection_path, document_id, data)
                OR norvo_access.stored_updatable((SELECT norvo_access.caller()), path));

DROP POLICY IF EXISTS norvo_documents_update ON public.norvo_documents;
CREATE POLICY norvo_documents_update ON public.norvo_documents
    FOR UPDATE TO anon, authenticated
    USING (norvo_access.write_permits((SELECT norvo_access.caller()), 'update', collection_path, document_id, data))
    WITH CHECK (norvo_access.write_permits((SELECT norvo_access.caller()), 'update', collection_path, document_id, data));

DROP POLICY IF EXISTS norvo_documents_delete ON public.norvo_documents;
CREATE POLICY norvo_documents_delete ON public.norvo_documents
    FOR DELETE TO anon, authenticated
    USING (norvo_access.write_permits((SELECT norvo_access.caller()), 'delete', collection_path, document_id, data));

-- A row of the change feed as a subscriber with these claims may see it: NULL when it may not
-- read the row, else the row with its data as read_data() shows it. Only the server calls it.
CREATE OR REPLACE FUNCTION norvo_access.feed_row(p_claims jsonb, p_row jsonb) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT CASE
        WHEN p_row IS NULL THEN NULL
        WHEN NOT norvo_access.read_permits(c.v, p_row ->> 'collection_path', p_row ->> 'document_id', p_row -> 'data')
            THEN NULL
        WHEN jsonb_typeof(p_row -> 'data') = 'object' THEN jsonb_set(p_row, '{data}',
            norvo_access.read_data(c.v, p_row ->> 'collection_path', p_row ->> 'document_id', p_row -> 'data'))
        ELSE p_row
    END
    FROM (SELECT norvo_access.caller_of(p_claims) AS v) c
$$;
REVOKE ALL ON FUNCTION norvo_access.feed_row(jsonb, jsonb) FROM PUBLIC;
