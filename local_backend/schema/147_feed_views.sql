-- The change feed's rows as their subscribers see them, worked out once per identity rather than
-- once per token: tokens whose callers are alike (caller_of answers the same, the "off" mark and
-- every other field included) see a row alike.

-- A row as this caller (caller_of's answer) may see it: NULL when it may not read it, else the row
-- with its data as read_data() shows it.
CREATE OR REPLACE FUNCTION norvo_access.feed_row_as(p_caller jsonb, p_row jsonb) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT CASE
        WHEN p_row IS NULL THEN NULL
        WHEN NOT norvo_access.read_permits(p_caller, p_row ->> 'collection_path', p_row ->> 'document_id', p_row -> 'data')
            THEN NULL
        WHEN jsonb_typeof(p_row -> 'data') = 'object' THEN jsonb_set(p_row, '{data}',
            norvo_access.read_data(p_caller, p_row ->> 'collection_path', p_row ->> 'document_id', p_row -> 'data'))
        ELSE p_row
    END
$$;
REVOKE ALL ON FUNCTION norvo_access.feed_row_as(jsonb, jsonb) FROM PUBLIC;

CREATE OR REPLACE FUNCTION norvo_access.feed_row(p_claims jsonb, p_row jsonb) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT norvo_access.feed_row_as(norvo_access.caller_of(p_claims), p_row)
$$;
REVOKE ALL ON FUNCTION norvo_access.feed_row(jsonb, jsonb) FROM PUBLIC;

-- One change for all its subscribers at once: p_claims holds the distinct verified claims of their
-- tokens, p_callers beside them the caller each stands for when the server knows it already (else
-- NULL: caller_of answers it here). Each answer row names one claims by its place (from 1), with
-- its caller and the new and the old row as that caller may see them (NULL: not readable). The
-- read plan runs once per distinct caller.
-- In plpgsql, whose plans the server's session keeps from one change to the next.
DROP FUNCTION IF EXISTS norvo_access.feed_rows(jsonb[], jsonb, jsonb);
CREATE OR REPLACE FUNCTION norvo_access.feed_rows(p_claims jsonb[], p_callers jsonb[], p_record jsonb,
                                                  p_old_record jsonb)
    RETURNS TABLE (claims_at integer, caller jsonb, seen_record jsonb, seen_old_record jsonb)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    RETURN QUERY
    WITH who AS MATERIALIZED (
        SELECT t.at::integer AS at, coalesce(t.known, norvo_access.caller_of(t.claims)) AS v
        FROM unnest(p_claims, p_callers) WITH ORDINALITY AS t(claims, known, at)
    ), seen AS MATERIALIZED (
        SELECT c.v, norvo_access.feed_row_as(c.v, p_record) AS rec,
               norvo_access.feed_row_as(c.v, p_old_record) AS old_rec
        FROM (SELECT DISTINCT who.v FROM who) c
    )
    SELECT who.at, who.v, seen.rec, seen.old_rec FROM who JOIN seen ON seen.v = who.v;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.feed_rows(jsonb[], jsonb[], jsonb, jsonb) FROM PUBLIC;
