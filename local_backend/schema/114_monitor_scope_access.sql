-- The supervisor's home keeps the supervisor's own school list equal to that of the investor it
-- follows, writing it onto its own users document at every start. The profile guard of 030 lets
-- no one change their own schoolIds or schoolId; this check, asked by that guard for each of the
-- two, lets a monitor set exactly the investor's list (its texts trimmed, blanks dropped, in the
-- investor's order) and, for an investor of one school, that one id. The investor is the one the
-- stored profile follows (monitorInvestorId, else parentInvestorId), which the monitor cannot
-- change itself; schoolNames and schoolName are not guarded.
CREATE OR REPLACE FUNCTION norvo_access.monitor_scope_write_allowed(p_caller jsonb, p_old jsonb, p_new jsonb,
                                                                     p_field text) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    investor_key text;
    investor jsonb;
    theirs jsonb;
BEGIN
    IF p_field NOT IN ('schoolIds', 'schoolId') OR coalesce(p_caller ->> 'role', '') <> 'monitor' THEN
        RETURN false;
    END IF;
    investor_key := coalesce(nullif(btrim(coalesce(p_old ->> 'monitorInvestorId', '')), ''),
                             nullif(btrim(coalesce(p_old ->> 'parentInvestorId', '')), ''));
    IF investor_key IS NULL THEN
        RETURN false;
    END IF;
    SELECT d.data INTO investor FROM public.norvo_documents d
    WHERE d.collection_path = 'users' AND d.document_id = investor_key
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    IF investor IS NULL OR btrim(coalesce(investor ->> 'role', '')) <> 'investor' THEN
        RETURN false;
    END IF;
    SELECT coalesce(jsonb_agg(to_jsonb(e.id) ORDER BY e.n), '[]'::jsonb) INTO theirs
    FROM (SELECT btrim(x.v) AS id, x.n
          FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(investor -> 'schoolIds') = 'array'
                                              THEN investor -> 'schoolIds' ELSE '[]' END) WITH ORDINALITY x(v, n)) e
    WHERE e.id <> '';
    IF jsonb_array_length(theirs) = 0 THEN
        RETURN false;
    END IF;
    IF p_field = 'schoolIds' THEN
        RETURN p_new -> 'schoolIds' = theirs;
    END IF;
    RETURN jsonb_array_length(theirs) = 1 AND p_new -> 'schoolId' = theirs -> 0;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.monitor_scope_write_allowed(jsonb, jsonb, jsonb, text) FROM PUBLIC;
