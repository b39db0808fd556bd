-- The teachers a manager may import into one of its schools (066): the active teacher accounts of
-- the schools it imports from (the other branches, else the investor's other schools), with what
-- the import list shows. The manager reads no other account outside its schools.
CREATE OR REPLACE FUNCTION public.norvo_manager_import_teachers_v1(p_school_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    school text := btrim(coalesce(p_school_id, ''));
    sources text[];
BEGIN
    PERFORM norvo_access.require_school_manager(school);
    sources := norvo_access.teacher_import_schools(school);
    RETURN coalesce((
        SELECT jsonb_agg(jsonb_build_object('id', d.document_id, 'data', jsonb_strip_nulls(jsonb_build_object(
                   'uid', d.data -> 'uid', 'fullName', d.data -> 'fullName', 'name', d.data -> 'name',
                   'role', d.data -> 'role', 'isActive', d.data -> 'isActive', 'schoolIds', d.data -> 'schoolIds',
                   'schoolNames', d.data -> 'schoolNames', '_deleted', d.data -> '_deleted')))
               ORDER BY d.document_id)
        FROM public.norvo_documents d
        WHERE d.collection_path = 'users'
          AND d.data OPERATOR(norvo_access.@>) '{"role": "teacher"}'::jsonb
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
          AND lower(coalesce(d.data ->> 'isActive', 'true')) <> 'false'
          AND jsonb_typeof(d.data -> 'schoolIds') = 'array'
          AND EXISTS (SELECT 1 FROM jsonb_array_elements_text(d.data -> 'schoolIds') e WHERE btrim(e) = ANY (sources))),
        '[]'::jsonb);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_manager_import_teachers_v1(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_manager_import_teachers_v1(text) TO authenticated, service_role;
