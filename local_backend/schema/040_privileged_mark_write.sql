-- The exam committee's mark write past the teacher's edit limit. The committee gets no write rule on
-- marks records (one would let it write any field of them directly), so this function is its only
-- way in, and its checks are the only gate: it runs as the schema's owner, past the row policies.
CREATE SCHEMA IF NOT EXISTS norvo_marks;
REVOKE ALL ON SCHEMA norvo_marks FROM PUBLIC;


-- Whether a patch value is a whole number from 0 to 100 (84.0 counts, 84.5 and "84" do not).
CREATE OR REPLACE FUNCTION norvo_marks.is_whole_mark(p_value jsonb) RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN jsonb_typeof(p_value) = 'number'
                THEN n.v BETWEEN 0 AND 100 AND n.v = trunc(n.v)
                ELSE false END
    FROM (SELECT CASE WHEN jsonb_typeof(p_value) = 'number' THEN (p_value #>> '{}')::numeric END AS v) n
$$;
REVOKE ALL ON FUNCTION norvo_marks.is_whole_mark(jsonb) FROM PUBLIC;

-- Applies a marks patch to the marks record p_mark_document_id of student p_student_id of school
-- p_school_id: a null value removes its key, any other value replaces it; every other key of the
-- marks map and every top-level field stays. A missing record is created from p_meta (studentId,
-- studentName, sectionId, subjectId, subjectName) and the patch's values, and so is one marked
-- deleted.
-- Every mark kind whose stored value the patch changes leaves a grade_change_logs entry, written in
-- the same transaction as the record, so the audit screens show the committee's changes beside the
-- teachers' (the changer in teacherUid/teacherName, changedByRole 'examCommittee').
-- Refuses, with nothing written, a caller that is not an active exam committee member of that
-- school, a student of another school, a record of another student, and a patch holding anything
-- but the six kinds and the five results as null or their values.
CREATE OR REPLACE FUNCTION public.norvo_privileged_mark_write(p_mark_document_id text, p_school_id text,
                                                              p_student_id text, p_meta jsonb,
                                                              p_marks_patch jsonb) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    kinds constant text[] := ARRAY['f1Month1', 'f1Month2', 'midYear', 'f2Month1', 'f2Month2', 'finalExam'];
    kind_labels constant text[] := ARRAY['الفصل الأول - الشهر الأول', 'الفصل الأول - الشهر الثاني', 'نصف السنة',
                                         'الفصل الثاني - الشهر الأول', 'الفصل الثاني - الشهر الثاني', 'الامتحان النهائي'];
    averages constant text[] := ARRAY['firstSemesterAverage', 'secondSemesterAverage', 'annualPursuit', 'finalAverage'];
    levels constant text[] := ARRAY['ممتاز', 'جيد جداً', 'جيد', 'متوسط', 'مقبول', 'راسب'];
    school text := btrim(coalesce(p_school_id, ''));
    student text := btrim(coalesce(p_student_id, ''));
    meta jsonb := CASE WHEN jsonb_typeof(p_meta) = 'object' THEN p_meta ELSE '{}'::jsonb END;
    profile jsonb;
    student_data jsonb;
    stored jsonb;
    marks jsonb;
    old_marks jsonb;
    entry record;
    now_text text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"');
    stamp text := (floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint::text;
    changer_name text;
    school_name text;
    logged integer := 0;
BEGIN
    -- The caller: its profile (as norvo_access.caller finds it) for the activity flag and the
    -- school fields the administrator grants. The scope of caller() also takes in the schools of
    -- assignments, which an account may write on its own profile, so it is not the scope here.
    SELECT d.data INTO profile
    FROM public.norvo_documents d
    WHERE who ->> 'uid' IS NOT NULL AND d.collection_path = 'users'
      AND (d.document_id = who ->> 'uid' OR d.data ->> 'uid' = who ->> 'uid')
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
    ORDER BY (d.document_id = who ->> 'uid') DESC, d.created_at
    LIMIT 1;
    IF profile IS NOT NULL AND lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه تعديل الدرجات' USING ERRCODE = '42501';
    END IF;
    IF profile IS NULL OR who ->> 'role' IS DISTINCT FROM 'examCommittee' THEN
        RAISE EXCEPTION 'تعديل الدرجات بعد حد المعلم متاح للجنة الامتحانات فقط' USING ERRCODE = '42501';
    END IF;
    IF school = '' THEN
        RAISE EXCEPTION 'معرف المدرسة مطلوب' USING ERRCODE = '22023';
    END IF;
    IF NOT (coalesce(jsonb_typeof(profile -> 'schoolId') = 'string' AND btrim(profile ->> 'schoolId') = school, false)
            OR coalesce(jsonb_typeof(profile -> 'schoolIds') = 'array' AND EXISTS (
                    SELECT 1 FROM jsonb_array_elements_text(profile -> 'schoolIds') e WHERE btrim(e) = school), false)) THEN
        RAISE EXCEPTION 'هذه المدرسة ليست ضمن مدارس حسابك' USING ERRCODE = '42501';
    END IF;

    -- The record's id becomes a path "marks/<id>": no separator, nothing empty, a sane length.
    IF btrim(coalesce(p_mark_document_id, '')) = '' THEN
        RAISE EXCEPTION 'معرف سجل الدرجات مطلوب' USING ERRCODE = '22023';
    END IF;
    IF length(p_mark_document_id) > 500 OR position('/' in p_mark_document_id) > 0 THEN
        RAISE EXCEPTION 'معرف سجل الدرجات غير صالح' USING ERRCODE = '22023';
    END IF;

    -- The student: its document decides the school; a record created here must name it.
    IF student = '' THEN
        RAISE EXCEPTION 'معرف الطالب مطلوب' USING ERRCODE = '22023';
    END IF;
    SELECT d.data INTO student_data
    FROM public.norvo_documents d
    WHERE d.path = 'students/' || student
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    IF student_data IS NULL THEN
        RAISE EXCEPTION 'الطالب غير موجود' USING ERRCODE = '22023';
    END IF;
    IF jsonb_typeof(student_data -> 'schoolId') = 'string' AND btrim(student_data ->> 'schoolId') <> ''
       AND btrim(student_data ->> 'schoolId') <> school THEN
        RAISE EXCEPTION 'الطالب ليس من طلاب هذه المدرسة' USING ERRCODE = '42501';
    END IF;
    IF btrim(coalesce(meta ->> 'studentId', '')) NOT IN ('', student) THEN
        RAISE EXCEPTION 'بيانات الطالب لا تطابق معرف الطالب' USING ERRCODE = '22023';
    END IF;

    IF jsonb_typeof(p_marks_patch) IS DISTINCT FROM 'object' OR p_marks_patch = '{}'::jsonb THEN
        RAISE EXCEPTION 'لا توجد درجات للحفظ' USING ERRCODE = '22023';
    END IF;
    FOR entry IN SELECT e.key, e.value FROM jsonb_each(p_marks_patch) e ORDER BY e.key LOOP
        IF NOT (entry.key = ANY (kinds) OR entry.key = ANY (averages) OR entry.key = 'level') THEN
            RAISE EXCEPTION 'حقل غير معروف في الدرجات: %', entry.key USING ERRCODE = '22023';
        END IF;
        CONTINUE WHEN jsonb_typeof(entry.value) = 'null';
        IF entry.key = 'level' THEN
            IF jsonb_typeof(entry.value) IS DISTINCT FROM 'string' OR NOT (entry.value #>> '{}') = ANY (levels) THEN
                RAISE EXCEPTION 'قيمة المستوى غير صالحة: %', entry.value #>> '{}' USING ERRCODE = '22023';
            END IF;
        ELSIF NOT norvo_marks.is_whole_mark(entry.value) THEN
            RAISE EXCEPTION 'القيمة غير صالحة للحقل %: يجب أن تكون عدداً صحيحاً من 0 إلى 100', entry.key
                USING ERRCODE = '22023';
        END IF;
    END LOOP;

    -- The record's lock before it is read, under the key the teachers' saves take (a row lock
    -- holds nothing while the record does not exist yet); then the stored record, held until the
    -- write; a soft-deleted one counts as missing.
    PERFORM pg_advisory_xact_lock(hashtextextended('marks/' || p_mark_document_id, 0));
    SELECT d.data INTO stored
    FROM public.norvo_documents d
    WHERE d.path = 'marks/' || p_mark_document_id
    FOR UPDATE;
    IF stored IS NOT NULL AND (jsonb_typeof(stored) <> 'object' OR stored -> '_deleted' = 'true'::jsonb) THEN
        stored := NULL;
    END IF;
    IF stored IS NOT NULL AND btrim(coalesce(stored ->> 'studentId', '')) <> student THEN
        RAISE EXCEPTION 'سجل الدرجات هذا لطالب آخر' USING ERRCODE = '22023';
    END IF;

    marks := CASE WHEN jsonb_typeof(stored -> 'marks') = 'object' THEN stored -> 'marks' ELSE '{}'::jsonb END;
    old_marks := marks;
    FOR entry IN SELECT e.key, e.value FROM jsonb_each(p_marks_patch) e LOOP
        IF jsonb_typeof(entry.value) = 'null' THEN
            marks := marks - entry.key;
        ELSIF entry.key = 'level' THEN
            marks := marks || jsonb_build_object(entry.key, entry.value);
        ELSE
            -- Stored as a JSON whole number, as the entry screens store marks.
            marks := marks || jsonb_build_object(entry.key, (entry.value #>> '{}')::numeric::integer);
        END IF;
    END LOOP;

    IF stored IS NULL THEN
        stored := jsonb_build_object(
            'studentId', student,
            'studentName', coalesce(meta ->> 'studentName', ''),
            'sectionId', coalesce(meta ->> 'sectionId', ''),
            'subjectId', coalesce(meta ->> 'subjectId', ''),
            'subjectName', coalesce(meta ->> 'subjectName', ''));
    END IF;
    PERFORM norvo_access.trusted_store('marks', p_mark_document_id, stored || jsonb_build_object('marks', marks));

    -- The audit entries of the kinds whose stored value changed (a value written again is none).
    changer_name := coalesce((SELECT btrim(profile ->> k) FROM unnest(ARRAY['fullName', 'name', 'username']) WITH ORDINALITY u(k, n)
                              WHERE jsonb_typeof(profile -> k) = 'string' AND btrim(profile ->> k) <> '' ORDER BY n LIMIT 1),
                             'اللجنة الامتحانية');
    school_name := coalesce(nullif(btrim(coalesce(student_data ->> 'schoolName', '')), ''),
                            (SELECT coalesce(nullif(btrim(coalesce(d.data ->> 'name', '')), ''), d.data ->> 'schoolName')
                             FROM public.norvo_documents d WHERE d.path = 'schools/' || school), '');
    FOR entry IN SELECT e.key, e.value FROM jsonb_each(p_marks_patch) e
                 WHERE e.key = ANY (kinds) ORDER BY array_position(kinds, e.key) LOOP
        CONTINUE WHEN (old_marks -> entry.key) IS NOT DISTINCT FROM (marks -> entry.key);
        logged := logged + 1;
        PERFORM norvo_access.trusted_store('grade_change_logs',
                                           stamp || '_' || (who ->> 'uid') || '_' || left(md5(p_mark_document_id), 8) || '_' || logged,
                                           jsonb_build_object(
            'studentId', student,
            'studentName', coalesce(nullif(btrim(coalesce(student_data ->> 'fullName', '')), ''),
                                    nullif(btrim(coalesce(student_data ->> 'name', '')), ''),
                                    nullif(btrim(coalesce(meta ->> 'studentName', '')), ''), 'طالب'),
            'schoolId', school,
            'schoolName', school_name,
            'gradeName', coalesce(student_data ->> 'gradeName', ''),
            'sectionId', coalesce(nullif(btrim(coalesce(student_data ->> 'sectionId', '')), ''), meta ->> 'sectionId', ''),
            'sectionName', coalesce(student_data ->> 'sectionName', ''),
            'subjectName', coalesce(nullif(btrim(coalesce(meta ->> 'subjectName', '')), ''), stored ->> 'subjectName', ''),
            'teacherUid', who ->> 'uid',
            'teacherName', changer_name,
            'changedByRole', 'examCommittee',
            'markKey', entry.key,
            'markLabel', kind_labels[array_position(kinds, entry.key)],
            'oldValue', coalesce(old_marks -> entry.key, 'null'::jsonb),
            'newValue', coalesce(marks -> entry.key, 'null'::jsonb),
            'operation', CASE WHEN marks ? entry.key THEN 'استبدال' ELSE 'حذف' END,
            'readByMonitorIds', '[]'::jsonb,
            'changedAt', now_text));
    END LOOP;
END
$$;

REVOKE ALL ON FUNCTION public.norvo_privileged_mark_write(text, text, text, jsonb, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_privileged_mark_write(text, text, text, jsonb, jsonb) TO authenticated, service_role;
