-- The administrator's school deletion and system reset delete on the server, one collection a
-- call, each call one transaction: a step that fails leaves its collection as it was, and the
-- screens show their progress between the calls. Soft-deleted documents go with the rest. The
-- school filters use the containment operator the GIN index serves (030_access.sql).
-- A call of a whole collection runs longer than a signed-in caller's usual 8 s; the REST layer
-- applies each function's own statement_timeout to the transaction of its call.

-- Raises unless the caller is the signed-in system administrator with an active profile.
CREATE OR REPLACE FUNCTION norvo_local.require_active_admin() RETURNS void
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    IF NOT coalesce((norvo_access.caller() ->> 'admin')::boolean, false) THEN
        RAISE EXCEPTION 'هذه العملية متاحة لمدير النظام فقط.' USING ERRCODE = '42501';
    END IF;
END
$$;
REVOKE ALL ON FUNCTION norvo_local.require_active_admin() FROM PUBLIC;

-- Deletes the school's documents of one of the collections a school's deletion empties: those
-- whose schoolId is the school's id; the marks records, which carry no school of their own, also
-- through the school's students (their studentId, trimmed, names one). The students' step takes
-- their marks with them in the same transaction, so no mark outlives the students it is found
-- through. The number of documents deleted.
CREATE OR REPLACE FUNCTION public.norvo_delete_school_records(p_school_id text, p_collection text) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' SET statement_timeout = '25s'
AS $$
DECLARE
    of_school jsonb;
    marks integer := 0;
    deleted integer := 0;
BEGIN
    PERFORM norvo_local.require_active_admin();
    IF p_school_id IS NULL OR p_school_id = '' THEN
        RAISE EXCEPTION 'معرف المدرسة غير صالح.' USING ERRCODE = '22023';
    END IF;
    IF p_collection IS NULL OR NOT p_collection = ANY (ARRAY['students', 'sections', 'grades', 'marks', 'attendance',
            'behavior_notes', 'lesson_plans', 'notifications', 'schedules', 'tuition_payments']) THEN
        RAISE EXCEPTION 'لا تحذف هذه المجموعة مع المدرسة.' USING ERRCODE = '22023';
    END IF;
    of_school := jsonb_build_object('schoolId', p_school_id);

    IF p_collection IN ('students', 'marks') THEN
        DELETE FROM public.norvo_documents m
        WHERE m.collection_path = 'marks'
          AND jsonb_typeof(m.data -> 'studentId') = 'string'
          AND btrim(m.data ->> 'studentId') IN (
              SELECT s.document_id FROM public.norvo_documents s
              WHERE s.collection_path = 'students' AND s.data OPERATOR(norvo_access.@>) of_school);
        GET DIAGNOSTICS marks = ROW_COUNT;
    END IF;
    DELETE FROM public.norvo_documents d
    WHERE d.collection_path = p_collection AND d.data OPERATOR(norvo_access.@>) of_school;
    GET DIAGNOSTICS deleted = ROW_COUNT;
    RETURN marks + deleted;
END
$$;

-- Empties one of the collections the system reset empties. The number of documents deleted.
CREATE OR REPLACE FUNCTION public.norvo_reset_collection(p_collection text) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' SET statement_timeout = '25s'
AS $$
DECLARE
    deleted integer;
BEGIN
    PERFORM norvo_local.require_active_admin();
    IF p_collection IS NULL OR NOT p_collection = ANY (ARRAY['attendance', 'behavior_notes', 'grades', 'lesson_plans',
            'marks', 'notifications', 'schedules', 'schools', 'sections', 'students', 'tuition_payments']) THEN
        RAISE EXCEPTION 'لا تمسح إعادة التهيئة هذه المجموعة.' USING ERRCODE = '22023';
    END IF;
    DELETE FROM public.norvo_documents d WHERE d.collection_path = p_collection;
    GET DIAGNOSTICS deleted = ROW_COUNT;
    RETURN deleted;
END
$$;

-- Deletes every users profile but the kept one, which must be the calling administrator's own (the
-- one under his user id); sign-in accounts stay. The number deleted.
CREATE OR REPLACE FUNCTION public.norvo_reset_other_profiles(p_kept_id text) RETURNS integer
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = '' SET statement_timeout = '25s'
AS $$
DECLARE
    kept text;
    deleted integer;
BEGIN
    PERFORM norvo_local.require_active_admin();
    kept := norvo_access.caller() ->> 'uid';
    IF kept IS NULL OR p_kept_id IS DISTINCT FROM kept THEN
        RAISE EXCEPTION 'لا يبقى بعد إعادة التهيئة إلا حساب مدير النظام الحالي.' USING ERRCODE = '22023';
    END IF;
    DELETE FROM public.norvo_documents d WHERE d.collection_path = 'users' AND d.document_id <> kept;
    GET DIAGNOSTICS deleted = ROW_COUNT;
    RETURN deleted;
END
$$;

REVOKE ALL ON FUNCTION public.norvo_delete_school_records(text, text), public.norvo_reset_collection(text),
    public.norvo_reset_other_profiles(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_delete_school_records(text, text), public.norvo_reset_collection(text),
    public.norvo_reset_other_profiles(text) TO authenticated, service_role;
