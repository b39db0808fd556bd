-- Teachers' daily attendance: one dovrane_teacher_attendance document per school, teacher and day,
-- written only by the reception desks of the school (and the system administrator) through
-- norvo_inquiry_attendance_write. No rule lets anyone else create or change these documents; the
-- schools' managers, supervisors and desks read them.
CREATE SCHEMA IF NOT EXISTS norvo_attendance;
REVOKE ALL ON SCHEMA norvo_attendance FROM PUBLIC;

-- The id part the client makes of a school or teacher id: every UTF-16 unit outside A-Z, a-z, 0-9,
-- "_" and "-" becomes "_" (so a character beyond the basic plane gives two).
CREATE OR REPLACE FUNCTION norvo_attendance.id_part(p_text text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT regexp_replace(regexp_replace(p_text, '[\U00010000-\U0010FFFF]', '__', 'g'), '[^A-Za-z0-9_-]', '_', 'g')
$$;

-- The school ids of a profile: its trimmed schoolId and the trimmed texts of its schoolIds list.
CREATE OR REPLACE FUNCTION norvo_attendance.schools_of(p_profile jsonb) RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce(array_agg(s) FILTER (WHERE s <> ''), '{}') FROM (
        SELECT btrim(p_profile ->> 'schoolId') AS s WHERE jsonb_typeof(p_profile -> 'schoolId') = 'string'
        UNION ALL
        SELECT btrim(e) FROM jsonb_array_elements_text(
            CASE WHEN jsonb_typeof(p_profile -> 'schoolIds') = 'array' THEN p_profile -> 'schoolIds' ELSE '[]' END) e
    ) ids
$$;

-- p_action "upsert" lays p_data over the stored document (p_merge false: replaces it); "delete"
-- removes the document of p_data.schoolId. The caller must be an active reception account
-- (accountType, else appRole, "inquiry") linked to that school, or the system administrator.
CREATE OR REPLACE FUNCTION public.norvo_inquiry_attendance_write(p_document_id text, p_data jsonb, p_merge boolean,
                                                                  p_action text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    profile jsonb;
    kind text;
    admin boolean;
    school text;
    teacher text;
    day text;
    valid_day boolean;
    fields jsonb;
    doc_path text;
    written integer;
BEGIN
    -- Signed in, with a profile, not stopped: the check every school procedure starts with.
    profile := norvo_submission.active_profile(uid);
    kind := btrim(coalesce(CASE WHEN profile ? 'accountType' THEN profile ->> 'accountType' ELSE profile ->> 'appRole' END, ''));
    admin := coalesce((who ->> 'admin')::boolean, false);

    IF p_action IS NULL OR p_action NOT IN ('upsert', 'delete') THEN
        RAISE EXCEPTION 'عملية غير معروفة على سجل الحضور' USING ERRCODE = '22023';
    END IF;
    IF p_data IS NULL OR jsonb_typeof(p_data) <> 'object' OR jsonb_typeof(p_data -> 'schoolId') IS DISTINCT FROM 'string'
       OR btrim(p_data ->> 'schoolId') = '' THEN
        RAISE EXCEPTION 'تعذر تحديد المدرسة' USING ERRCODE = '22023';
    END IF;
    school := p_data ->> 'schoolId';
    IF NOT admin AND (kind <> 'inquiry' OR NOT btrim(school) = ANY (norvo_attendance.schools_of(profile))) THEN
        RAISE EXCEPTION 'لا تملك صلاحية تسجيل حضور المدرسين لهذه المدرسة' USING ERRCODE = '42501';
    END IF;
    IF p_document_id IS NULL OR btrim(p_document_id) = '' OR position('/' in p_document_id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد سجل الحضور' USING ERRCODE = '22023';
    END IF;
    doc_path := 'dovrane_teacher_attendance/' || p_document_id;

    IF p_action = 'delete' THEN
        DELETE FROM public.norvo_documents d WHERE d.path = doc_path AND d.data ->> 'schoolId' IS NOT DISTINCT FROM school;
        -- A record left under that id is another school's: nothing was removed.
        IF EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = doc_path
                   AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb) THEN
            RAISE EXCEPTION 'سجل الحضور هذا لا يخص هذه المدرسة' USING ERRCODE = '42501';
        END IF;
        RETURN;
    END IF;

    teacher := CASE WHEN jsonb_typeof(p_data -> 'teacherId') = 'string' THEN p_data ->> 'teacherId' END;
    day := CASE WHEN jsonb_typeof(p_data -> 'dateKey') = 'string' THEN p_data ->> 'dateKey' END;
    IF teacher IS NULL OR btrim(teacher) = '' THEN
        RAISE EXCEPTION 'تعذر تحديد المدرس' USING ERRCODE = '22023';
    END IF;
    -- A day that is not in the calendar (30 February) makes to_date raise its own English error.
    valid_day := day ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$';
    IF valid_day THEN
        BEGIN
            valid_day := to_char(to_date(day, 'YYYY-MM-DD'), 'YYYY-MM-DD') = day;
        EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
            valid_day := false;
        END;
    END IF;
    IF NOT coalesce(valid_day, false) THEN
        RAISE EXCEPTION 'تاريخ سجل الحضور غير صالح' USING ERRCODE = '22023';
    END IF;
    IF coalesce(p_data ->> 'status', '') NOT IN ('present', 'absent', 'leave') THEN
        RAISE EXCEPTION 'حالة الحضور غير صالحة' USING ERRCODE = '22023';
    END IF;
    IF p_document_id <> norvo_attendance.id_part(school) || '_' || norvo_attendance.id_part(teacher) || '_' || day THEN
        RAISE EXCEPTION 'معرّف سجل الحضور لا يطابق المدرسة والمدرس واليوم' USING ERRCODE = '22023';
    END IF;

    -- The bookkeeping keys are the store's, not the caller's.
    SELECT coalesce(jsonb_object_agg(k, v), '{}'::jsonb) INTO fields
    FROM jsonb_each(p_data) AS e(k, v) WHERE left(k, 1) <> '_';
    fields := fields || jsonb_build_object('updatedBy', uid);

    -- One statement: the merge never loses a field that another desk wrote meanwhile. Ids of two
    -- different schools or teachers can meet (the id rule maps several texts to one); such a
    -- stored record is left alone.
    PERFORM set_config('norvo_access.trusted_write', 'on', true);
    INSERT INTO public.norvo_documents AS d (path, collection_path, document_id, data, created_at, updated_at)
    VALUES (doc_path, 'dovrane_teacher_attendance', p_document_id, fields, now(), now())
    ON CONFLICT (path) DO UPDATE
        SET data = CASE WHEN coalesce(p_merge, true) AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
                        THEN d.data || EXCLUDED.data ELSE EXCLUDED.data END,
            updated_at = EXCLUDED.updated_at
        WHERE coalesce(d.data -> '_deleted', 'false'::jsonb) = 'true'::jsonb
           OR (d.data ->> 'schoolId' IS NOT DISTINCT FROM school AND d.data ->> 'teacherId' IS NOT DISTINCT FROM teacher);
    GET DIAGNOSTICS written = ROW_COUNT;
    PERFORM set_config('norvo_access.trusted_write', 'off', true);
    IF written = 0 THEN
        RAISE EXCEPTION 'يوجد سجل حضور بهذا المعرّف لمدرسة أو مدرس آخر' USING ERRCODE = '23505';
    END IF;
END
$$;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_attendance FROM PUBLIC;
-- Callers without a sign-in reach the function too, so that its own Arabic refusal answers them
-- rather than the database's English one.
REVOKE ALL ON FUNCTION public.norvo_inquiry_attendance_write(text, jsonb, boolean, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.norvo_inquiry_attendance_write(text, jsonb, boolean, text) TO anon, authenticated, service_role;

INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('dovrane_teacher_attendance', 'read', '{monitor,inquiry}', 'school', '{schoolId}', NULL, NULL,
     'the reception desk''s live record and the supervisor''s summary'),
    ('dovrane_teacher_attendance', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the manager''s teacher attendance view'),
    ('dovrane_teacher_attendance', 'read', '{}', 'admin', '{}', NULL, NULL, 'administration and the system reset'),
    ('dovrane_teacher_attendance', 'create', '{}', 'admin', '{}', NULL, NULL, 'administration'),
    ('dovrane_teacher_attendance', 'update', '{}', 'admin', '{}', NULL, NULL, 'administration'),
    ('dovrane_teacher_attendance', 'delete', '{}', 'admin', '{}', NULL, NULL, 'the system reset'),
    -- The reception desk lists the school's teachers and takes an absent teacher's lessons from the
    -- school's timetable rows.
    ('users', 'read', '{monitor,inquiry}', 'school', '{schoolId,schoolIds}',
     '{uid,role,fullName,name,schoolId,schoolIds,isActive,archivedSchoolIds,_deleted}', NULL,
     'the reception''s teachers of a school'),
    ('schedules', 'read', '{monitor,inquiry}', 'school', '{schoolId}', NULL, NULL,
     'the reception: an absent teacher''s lessons of the day');
