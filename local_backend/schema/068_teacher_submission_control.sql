-- Teacher content control: a school's switch (teacherLessonSubmissionEnabled on its schools record)
-- decides whether teachers' new preparations and quizzes reach the students at once or wait for an
-- approval. Only the procedures below write the switch and the approval requests (notifications
-- records of the type teacherSubmissionContentApprovalRequest); the client reads them live under
-- the rules at the end and writes the students' notices itself after an approval.
CREATE SCHEMA IF NOT EXISTS norvo_submission;
REVOKE ALL ON SCHEMA norvo_submission FROM PUBLIC;

-- Trimmed text of a field; the empty text for a missing or null one.
CREATE OR REPLACE FUNCTION norvo_submission.text_of(p_data jsonb, p_key text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT btrim(coalesce(p_data ->> p_key, '')) $$;

-- The non-empty trimmed texts of a list field; empty for anything but a list.
CREATE OR REPLACE FUNCTION norvo_submission.list_of(p_data jsonb, p_key text) RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce(array_agg(btrim(e)) FILTER (WHERE btrim(e) <> ''), '{}')
    FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(p_data -> p_key) = 'array' THEN p_data -> p_key
                                        ELSE '[]' END) e
$$;

CREATE OR REPLACE FUNCTION norvo_submission.stored(p_collection text, p_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT d.data FROM public.norvo_documents d
    WHERE d.path = p_collection || '/' || p_id AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
$$;

-- The caller's users profile (the document of its id, else the oldest naming it as uid), after the
-- checks every procedure here starts with: signed in, a profile, not stopped.
CREATE OR REPLACE FUNCTION norvo_submission.active_profile(p_uid text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb;
BEGIN
    IF p_uid IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    SELECT d.data INTO profile FROM public.norvo_documents d
    WHERE d.collection_path = 'users' AND (d.document_id = p_uid OR d.data ->> 'uid' = p_uid)
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
    ORDER BY (d.document_id = p_uid) DESC, d.created_at
    LIMIT 1;
    IF profile IS NULL OR norvo_submission.text_of(profile, 'role') = '' THEN
        RAISE EXCEPTION 'تعذر تحديد صلاحية الحساب الحالي' USING ERRCODE = '42501';
    END IF;
    IF lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف' USING ERRCODE = '42501';
    END IF;
    RETURN profile;
END
$$;

-- Whether a manager's profile takes in the school: by its schoolIds, or, only when that list is
-- empty, by the school's managerEmail.
CREATE OR REPLACE FUNCTION norvo_submission.manages(p_profile jsonb, p_email text, p_school_id text, p_school jsonb)
    RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN cardinality(norvo_submission.list_of(p_profile, 'schoolIds')) > 0
                THEN p_school_id = ANY (norvo_submission.list_of(p_profile, 'schoolIds'))
                ELSE lower(norvo_submission.text_of(p_school, 'managerEmail')) <> ''
                     AND lower(norvo_submission.text_of(p_school, 'managerEmail'))
                         IN (lower(norvo_submission.text_of(p_profile, 'email')), lower(btrim(coalesce(p_email, ''))))
           END
$$;

-- The stored school record after the check that the caller decides for it: the system
-- administrator, a manager of the school or a supervisor whose schoolIds holds it.
CREATE OR REPLACE FUNCTION norvo_submission.school_of_decider(p_school_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    profile jsonb := norvo_submission.active_profile(who ->> 'uid');
    -- A reception desk of role monitor decides nothing here.
    role text := norvo_access.profile_role(profile);
    school jsonb;
BEGIN
    IF p_school_id = '' OR position('/' in p_school_id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد المدرسة' USING ERRCODE = '22023';
    END IF;
    school := norvo_submission.stored('schools', p_school_id);
    IF school IS NULL THEN
        RAISE EXCEPTION 'المدرسة غير موجودة' USING ERRCODE = '22023';
    END IF;
    IF role = 'superAdmin' AND coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN school;
    END IF;
    IF role = 'manager' AND norvo_submission.manages(profile, who ->> 'email', p_school_id, school) THEN
        RETURN school;
    END IF;
    IF role = 'monitor' AND p_school_id = ANY (norvo_submission.list_of(profile, 'schoolIds')) THEN
        RETURN school;
    END IF;
    RAISE EXCEPTION 'لا تملك صلاحية إدارة إرسال التحضير والكوز لهذه المدرسة' USING ERRCODE = '42501';
END
$$;

CREATE OR REPLACE FUNCTION norvo_submission.now_text() RETURNS text
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') $$;

-- Opens (true) or closes (false) the school to direct publishing.
CREATE OR REPLACE FUNCTION public.norvo_teacher_submission_set_global_v4(p_school_id text, p_enabled boolean)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    id text := btrim(coalesce(p_school_id, ''));
    school jsonb := norvo_submission.school_of_decider(id);
BEGIN
    IF p_enabled IS NULL THEN
        RAISE EXCEPTION 'حالة الإرسال غير محددة' USING ERRCODE = '22023';
    END IF;
    PERFORM norvo_access.trusted_store('schools', id, school
        || jsonb_build_object('teacherLessonSubmissionEnabled', p_enabled, 'updatedAt', norvo_submission.now_text()));
END
$$;

-- Marks every content approval request of the school read.
CREATE OR REPLACE FUNCTION public.norvo_teacher_submission_mark_content_read_v4(p_school_id text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    id text := btrim(coalesce(p_school_id, ''));
    request record;
BEGIN
    PERFORM norvo_submission.school_of_decider(id);
    FOR request IN SELECT d.document_id, d.data FROM public.norvo_documents d
                   WHERE d.collection_path = 'notifications'
                     AND d.data OPERATOR(norvo_access.@>)
                         jsonb_build_object('schoolId', id, 'type', 'teacherSubmissionContentApprovalRequest')
                     AND d.data -> 'isRead' IS DISTINCT FROM 'true'::jsonb
                   FOR UPDATE LOOP
        PERFORM norvo_access.trusted_store('notifications', request.document_id,
                                           request.data || jsonb_build_object('isRead', true));
    END LOOP;
END
$$;

-- Files an approval request for the teacher's own pending entry of a school it is linked to; answers
-- the request's id and the user ids of the school's managers to alert.
CREATE OR REPLACE FUNCTION public.norvo_teacher_submission_create_content_request_v5(
    p_plan_id text, p_school_id text, p_school_name text, p_teacher_id text, p_teacher_name text,
    p_grade_name text, p_section_id text, p_section_name text, p_subject text, p_entry_type text,
    p_note text, p_reason text, p_from_page integer, p_to_page integer, p_exam_date text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    profile jsonb := norvo_submission.active_profile(uid);
    plan_id text := btrim(coalesce(p_plan_id, ''));
    school_id text := btrim(coalesce(p_school_id, ''));
    entry_type text := btrim(coalesce(p_entry_type, ''));
    school jsonb;
    plan jsonb;
    linked text[];
    type_label text;
    request_id text;
    manager_uids text[];
    now_text text := norvo_submission.now_text();
BEGIN
    IF norvo_submission.text_of(profile, 'role') <> 'teacher' THEN
        RAISE EXCEPTION 'طلبات الموافقة على التحضير والكوز يرسلها المدرس فقط' USING ERRCODE = '42501';
    END IF;
    IF btrim(coalesce(p_teacher_id, '')) <> uid THEN
        RAISE EXCEPTION 'لا يمكن إرسال طلب باسم مدرس آخر' USING ERRCODE = '42501';
    END IF;
    IF school_id = '' OR position('/' in school_id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد المدرسة' USING ERRCODE = '22023';
    END IF;
    linked := norvo_submission.list_of(profile, 'schoolIds')
        || norvo_access.assignment_schools(profile)
        || CASE WHEN norvo_submission.text_of(profile, 'schoolId') <> ''
                THEN ARRAY[norvo_submission.text_of(profile, 'schoolId')] ELSE '{}'::text[] END;
    IF NOT school_id = ANY (linked) OR school_id = ANY (norvo_submission.list_of(profile, 'archivedSchoolIds')) THEN
        RAISE EXCEPTION 'أنت غير مرتبط بهذه المدرسة' USING ERRCODE = '42501';
    END IF;
    school := norvo_submission.stored('schools', school_id);
    IF school IS NULL THEN
        RAISE EXCEPTION 'المدرسة غير موجودة' USING ERRCODE = '22023';
    END IF;
    IF plan_id = '' OR position('/' in plan_id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد التحضير المطلوب اعتماده' USING ERRCODE = '22023';
    END IF;
    plan := norvo_submission.stored('lesson_plans', plan_id);
    IF plan IS NULL THEN
        RAISE EXCEPTION 'التحضير المطلوب اعتماده غير موجود' USING ERRCODE = '22023';
    END IF;
    IF coalesce(nullif(norvo_submission.text_of(plan, 'teacherId'), ''), norvo_submission.text_of(plan, 'ownerId')) <> uid THEN
        RAISE EXCEPTION 'لا يمكن طلب الموافقة على تحضير مدرس آخر' USING ERRCODE = '42501';
    END IF;
    IF norvo_submission.text_of(plan, 'schoolId') <> school_id THEN
        RAISE EXCEPTION 'هذا التحضير لا يتبع هذه المدرسة' USING ERRCODE = '42501';
    END IF;

    type_label := coalesce(nullif(norvo_submission.text_of(plan, 'typeLabel'), ''),
                           CASE entry_type WHEN 'quiz' THEN 'كوز' WHEN 'exam' THEN 'امتحان' ELSE 'تحضير' END);
    request_id := 'content_' || (extract(epoch FROM clock_timestamp()) * 1000000)::bigint || '_'
        || regexp_replace(plan_id, '[^A-Za-z0-9_-]', '_', 'g');
    SELECT coalesce(array_agg(DISTINCT m.uid) FILTER (WHERE m.uid <> ''), '{}') INTO manager_uids
    FROM (SELECT coalesce(nullif(norvo_submission.text_of(d.data, 'uid'), ''), d.document_id) AS uid
          FROM public.norvo_documents d
          WHERE d.collection_path = 'users'
            AND norvo_submission.text_of(d.data, 'role') = 'manager'
            AND lower(coalesce(d.data ->> 'isActive', 'true')) <> 'false'
            AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
            AND norvo_submission.manages(d.data, '', school_id, school)) m;

    PERFORM norvo_access.trusted_store('notifications', request_id, jsonb_build_object(
        'type', 'teacherSubmissionContentApprovalRequest',
        'status', 'pending',
        'isRead', false,
        'planId', plan_id,
        'schoolId', school_id,
        'schoolName', btrim(coalesce(p_school_name, '')),
        'teacherId', uid,
        'teacherName', btrim(coalesce(p_teacher_name, '')),
        'gradeName', btrim(coalesce(p_grade_name, '')),
        'sectionId', btrim(coalesce(p_section_id, '')),
        'sectionName', btrim(coalesce(p_section_name, '')),
        'subject', btrim(coalesce(p_subject, '')),
        'entryType', entry_type,
        'typeLabel', type_label,
        'note', btrim(coalesce(p_note, '')),
        'reason', btrim(coalesce(p_reason, '')),
        'fromPage', p_from_page,
        'toPage', p_to_page,
        'examDate', nullif(btrim(coalesce(p_exam_date, '')), ''),
        'managerUids', to_jsonb(manager_uids),
        'senderRole', 'teacher',
        'createdAt', now_text,
        'updatedAt', now_text));
    RETURN jsonb_build_object('requestId', request_id, 'managerUids', to_jsonb(manager_uids));
END
$$;

-- Approves or rejects a pending request of the expected school and teacher: the request's status,
-- and the entry behind it approved and published, or rejected. Answers what the request names.
CREATE OR REPLACE FUNCTION public.norvo_teacher_submission_review_content_v4(
    p_request_id text, p_action text, p_expected_school_id text, p_expected_teacher_id text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    request_id text := btrim(coalesce(p_request_id, ''));
    school_id text := btrim(coalesce(p_expected_school_id, ''));
    teacher_id text := btrim(coalesce(p_expected_teacher_id, ''));
    request jsonb;
    plan_id text;
    plan jsonb;
    status text;
    now_text text := norvo_submission.now_text();
BEGIN
    PERFORM norvo_submission.school_of_decider(school_id);
    IF p_action IS NULL OR p_action NOT IN ('approve', 'reject') THEN
        RAISE EXCEPTION 'نوع القرار غير صحيح' USING ERRCODE = '22023';
    END IF;
    IF request_id = '' OR position('/' in request_id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد الطلب' USING ERRCODE = '22023';
    END IF;
    SELECT d.data INTO request FROM public.norvo_documents d
    WHERE d.path = 'notifications/' || request_id FOR UPDATE;
    IF request IS NULL OR request ->> 'type' IS DISTINCT FROM 'teacherSubmissionContentApprovalRequest'
       OR coalesce(request -> '_deleted', 'false'::jsonb) = 'true'::jsonb THEN
        RAISE EXCEPTION 'الطلب غير موجود' USING ERRCODE = '22023';
    END IF;
    IF norvo_submission.text_of(request, 'schoolId') <> school_id
       OR norvo_submission.text_of(request, 'teacherId') <> teacher_id THEN
        RAISE EXCEPTION 'هذا الطلب لا يتبع هذه المدرسة أو هذا المدرس' USING ERRCODE = '42501';
    END IF;
    IF coalesce(nullif(norvo_submission.text_of(request, 'status'), ''), 'pending') <> 'pending' THEN
        RAISE EXCEPTION 'تم البت في هذا الطلب مسبقاً' USING ERRCODE = '22023';
    END IF;

    plan_id := norvo_submission.text_of(request, 'planId');
    plan := CASE WHEN plan_id <> '' AND position('/' in plan_id) = 0
                 THEN norvo_submission.stored('lesson_plans', plan_id) END;
    status := CASE p_action WHEN 'approve' THEN 'approved' ELSE 'rejected' END;
    IF p_action = 'approve' THEN
        IF plan IS NULL THEN
            RAISE EXCEPTION 'التحضير المطلوب اعتماده لم يعد موجوداً' USING ERRCODE = '22023';
        END IF;
        PERFORM norvo_access.trusted_store('lesson_plans', plan_id, plan || jsonb_build_object(
            'approvalStatus', 'approved', 'isPublished', true, 'approvedAt', now_text,
            'approvedByUid', who ->> 'uid', 'updatedAt', now_text));
    ELSIF plan IS NOT NULL THEN
        PERFORM norvo_access.trusted_store('lesson_plans', plan_id, plan || jsonb_build_object(
            'approvalStatus', 'rejected', 'isPublished', false, 'rejectedAt', now_text,
            'rejectedByUid', who ->> 'uid', 'updatedAt', now_text));
    END IF;
    PERFORM norvo_access.trusted_store('notifications', request_id, request || jsonb_build_object(
        'status', status, 'reviewedAt', now_text, 'reviewedByUid', who ->> 'uid', 'updatedAt', now_text));

    RETURN jsonb_build_object(
        'status', status,
        'teacherId', norvo_submission.text_of(request, 'teacherId'),
        'teacherName', norvo_submission.text_of(request, 'teacherName'),
        'typeLabel', request -> 'typeLabel',
        'subject', norvo_submission.text_of(request, 'subject'),
        'planId', plan_id,
        'schoolId', school_id,
        'schoolName', norvo_submission.text_of(request, 'schoolName'),
        'gradeName', norvo_submission.text_of(request, 'gradeName'),
        'sectionId', norvo_submission.text_of(request, 'sectionId'),
        'sectionName', norvo_submission.text_of(request, 'sectionName'),
        'note', norvo_submission.text_of(request, 'note'),
        'entryType', norvo_submission.text_of(request, 'entryType'));
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_submission FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_teacher_submission_set_global_v4(text, boolean) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_teacher_submission_mark_content_read_v4(text) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_teacher_submission_create_content_request_v5(text, text, text, text, text, text,
    text, text, text, text, text, text, integer, integer, text) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_teacher_submission_review_content_v4(text, text, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_teacher_submission_set_global_v4(text, boolean) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_teacher_submission_mark_content_read_v4(text) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_teacher_submission_create_content_request_v5(text, text, text, text, text, text,
    text, text, text, text, text, text, integer, integer, text) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_teacher_submission_review_content_v4(text, text, text, text)
    TO authenticated, service_role;

-- What the content control screens read and the approval writes as the signed-in decider. The
-- rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- The live list and count of the school's requests (the manager's read brings the school's
    -- notices with them). A manager found only by the school's managerEmail reads the requests
    -- that name it among the managers to alert. A supervisor reads the requests alone: the
    -- school's other notices (payment reminders, notices to students) are no screen of its; it
    -- sees their rows, no field of them, for the upserts that add the notices it writes.
    ('notifications', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'content approval requests of own schools'),
    ('notifications', 'read', '{monitor}', 'school', '{_contentRequest}', NULL, NULL,
     'the supervisor''s content approval requests of own schools'),
    ('notifications', 'read', '{monitor}', 'school', '{schoolId}', '{}', NULL,
     'rows only: the upserts that add the supervisor''s notices to students'),
    ('notifications', 'read', '{manager}', 'addressed', '{managerUids}', NULL, NULL,
     'content approval requests naming the manager'),
    -- After an approval the decider writes one notice per student of the section, of its schools.
    ('notifications', 'create', '{manager,monitor}', 'school_student', '{schoolId}', NULL, NULL,
     'students'' notices of an approved preparation or quiz'),
    ('students', 'read', '{monitor}', 'school', '{schoolId}', norvo_access.student_class_fields(), NULL,
     'the section''s students an approved preparation or quiz reaches, and the supervisors'' student views'),
    -- The switch, live, for a manager the school names (members of a school read it by 030).
    ('schools', 'read', '{manager}', 'own', '{managerUid,managerId}', NULL, NULL,
     'the content switch of a school naming its manager');
