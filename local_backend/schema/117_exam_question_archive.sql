-- The exam committee's archive of question pages. Its records live in a table of their own, out of
-- reach of REST reads and of the document rules, and only the three procedures below reach them:
-- each refuses every caller but an active exam committee account, and acts only on records of the
-- schools of that account's profile (its schoolIds and its schoolId). A write replaces a record
-- whole; the list answers a JSON array of {document_id, data} rows.
CREATE TABLE IF NOT EXISTS norvo_local.exam_question_archive (
    document_id text PRIMARY KEY,
    school_id text NOT NULL,           -- the record's trimmed schoolId, which decides who reaches it
    data jsonb NOT NULL,
    created_at timestamptz NOT NULL DEFAULT now(),
    updated_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS exam_question_archive_school ON norvo_local.exam_question_archive (school_id);
REVOKE ALL ON norvo_local.exam_question_archive FROM PUBLIC;

-- The schools of the calling committee account; refuses anyone else.
CREATE OR REPLACE FUNCTION norvo_local.exam_question_archive_scope() RETURNS text[]
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    profile jsonb;
BEGIN
    IF who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً للوصول إلى أرشيف الأسئلة' USING ERRCODE = '42501';
    END IF;
    profile := norvo_committee.active_committee(who ->> 'uid');
    IF profile IS NULL THEN
        RAISE EXCEPTION 'أرشيف الأسئلة متاح للجنة الامتحانية فقط' USING ERRCODE = '42501';
    END IF;
    RETURN norvo_committee.schools_of(profile);
END
$$;
REVOKE ALL ON FUNCTION norvo_local.exam_question_archive_scope() FROM PUBLIC;

-- Records of the asked schools that are also the caller's, whatever else was asked, as one JSON
-- array of {document_id, data}: one value, so the cap on the rows of an answer never cuts it short.
CREATE OR REPLACE FUNCTION public.norvo_exam_question_archive_list(p_school_ids jsonb) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    scope text[] := norvo_local.exam_question_archive_scope();
    wanted text[];
BEGIN
    SELECT coalesce(array_agg(btrim(e #>> '{}')), '{}') INTO wanted
    FROM jsonb_array_elements(CASE WHEN jsonb_typeof(p_school_ids) = 'array' THEN p_school_ids ELSE '[]' END) e
    WHERE jsonb_typeof(e) = 'string';
    RETURN (
        SELECT coalesce(jsonb_agg(jsonb_build_object('document_id', a.document_id, 'data', a.data)
                                  ORDER BY a.document_id), '[]'::jsonb)
        FROM norvo_local.exam_question_archive a
        WHERE a.school_id = ANY (wanted) AND a.school_id = ANY (scope));
END
$$;

-- Creates the record or replaces it whole. Its school must be the caller's, and so must the school
-- of a stored record it replaces: no record moves into or out of another committee's reach.
CREATE OR REPLACE FUNCTION public.norvo_exam_question_archive_write(p_document_id text, p_data jsonb) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    scope text[] := norvo_local.exam_question_archive_scope();
    school text;
    stored_school text;
BEGIN
    IF p_document_id IS NULL OR btrim(p_document_id) = '' OR p_document_id <> btrim(p_document_id)
       OR length(p_document_id) > 200 THEN
        RAISE EXCEPTION 'معرّف الأرشيف غير صالح' USING ERRCODE = '22023';
    END IF;
    IF p_data IS NULL OR jsonb_typeof(p_data) <> 'object' THEN
        RAISE EXCEPTION 'بيانات الأرشيف يجب أن تكون كائناً' USING ERRCODE = '22023';
    END IF;
    school := CASE WHEN jsonb_typeof(p_data -> 'schoolId') = 'string' THEN btrim(p_data ->> 'schoolId') ELSE '' END;
    IF school = '' OR NOT school = ANY (scope) THEN
        RAISE EXCEPTION 'لا يمكن حفظ أرشيف مدرسة خارج مدارس حسابك' USING ERRCODE = '42501';
    END IF;
    SELECT a.school_id INTO stored_school FROM norvo_local.exam_question_archive a
    WHERE a.document_id = p_document_id
    FOR UPDATE;
    IF FOUND AND NOT stored_school = ANY (scope) THEN
        RAISE EXCEPTION 'لا يمكن تعديل أرشيف مدرسة خارج مدارس حسابك' USING ERRCODE = '42501';
    END IF;
    INSERT INTO norvo_local.exam_question_archive AS a (document_id, school_id, data)
    VALUES (p_document_id, school, p_data)
    ON CONFLICT (document_id) DO UPDATE SET school_id = EXCLUDED.school_id, data = EXCLUDED.data, updated_at = now();
END
$$;

-- Removes a record of one of the caller's schools; a record that is not there is already gone.
CREATE OR REPLACE FUNCTION public.norvo_exam_question_archive_delete(p_document_id text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    scope text[] := norvo_local.exam_question_archive_scope();
    id text := btrim(coalesce(p_document_id, ''));
    stored_school text;
BEGIN
    IF id = '' THEN
        RAISE EXCEPTION 'معرّف الأرشيف غير صالح' USING ERRCODE = '22023';
    END IF;
    SELECT a.school_id INTO stored_school FROM norvo_local.exam_question_archive a
    WHERE a.document_id = id
    FOR UPDATE;
    IF NOT FOUND THEN
        RETURN;
    END IF;
    IF NOT stored_school = ANY (scope) THEN
        RAISE EXCEPTION 'لا يمكن حذف أرشيف مدرسة خارج مدارس حسابك' USING ERRCODE = '42501';
    END IF;
    DELETE FROM norvo_local.exam_question_archive a WHERE a.document_id = id;
END
$$;

REVOKE ALL ON FUNCTION public.norvo_exam_question_archive_list(jsonb) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_exam_question_archive_write(text, jsonb) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_exam_question_archive_delete(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_exam_question_archive_list(jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION public.norvo_exam_question_archive_write(text, jsonb) TO authenticated;
GRANT EXECUTE ON FUNCTION public.norvo_exam_question_archive_delete(text) TO authenticated;
