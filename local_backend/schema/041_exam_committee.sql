-- The exam committee's records: read with the ordinary document operations under the rules below,
-- written only through norvo_exam_committee_write, whose table of writes names, per role, what
-- each caller may create or change and under which condition. Requests are removed with what hangs
-- on them by norvo_exam_committee_delete_request; norvo_exam_committee_chat_is_open answers
-- whether a chat recipient is looking at the thread.
CREATE SCHEMA IF NOT EXISTS norvo_committee;
REVOKE ALL ON SCHEMA norvo_committee FROM PUBLIC;

-- One row lets one role do one operation on one collection of the committee:
--   role: the caller's profile role; '' for any signed-in caller with an active profile;
--   operation: create (no stored document) or update (a stored one);
--   fields: the fields the write may set or change; NULL: any field;
--   scope: the condition norvo_committee.write_refusal checks on the caller, the stored and the
--     resulting document (and the records they name).
CREATE TABLE IF NOT EXISTS norvo_access.committee_writes (
    id bigserial PRIMARY KEY,
    role text NOT NULL,
    collection text NOT NULL,
    operation text NOT NULL CHECK (operation IN ('create', 'update')),
    fields text[],
    scope text NOT NULL,
    note text NOT NULL DEFAULT ''
);
DELETE FROM norvo_access.committee_writes;
-- The conditions norvo_committee.write_refusal knows; a row naming another would refuse every write.
ALTER TABLE norvo_access.committee_writes DROP CONSTRAINT IF EXISTS committee_writes_scope_check;
ALTER TABLE norvo_access.committee_writes ADD CONSTRAINT committee_writes_scope_check CHECK (scope IN (
    'committee_own_request', 'committee_request_message', 'committee_of_plan', 'committee_reviews_unlock',
    'teacher_new_plan', 'teacher_resend_plan', 'teacher_new_unlock', 'teacher_used_unlock', 'teacher_answers_request',
    'teacher_annual_plan', 'addressed_read_mark', 'own_presence', 'chat_side', 'committee_decision_settings',
    'committee_decision_notice'));

INSERT INTO norvo_access.committee_writes (role, collection, operation, fields, scope, note) VALUES
    -- Monthly plan requests, their messages to the teachers, period changes and resolutions.
    ('examCommittee', 'exam_monthly_plan_requests', 'create', NULL, 'committee_own_request',
     'a request of the committee to teachers of its schools'),
    ('examCommittee', 'exam_monthly_plan_requests', 'update', '{startDate,endDate,note,updatedAt}',
     'committee_own_request', 'a new period and note of its own request'),
    ('examCommittee', 'exam_committee_messages', 'create', NULL, 'committee_request_message',
     'the request message to each addressed teacher'),
    ('examCommittee', 'exam_committee_messages', 'update', '{message,periodStart,periodEnd,updatedAt}',
     'committee_request_message', 'the request message follows a new period'),
    ('examCommittee', 'teacher_monthly_plans', 'update', '{periodStart,periodEnd,updatedAt}',
     'committee_of_plan', 'plans follow a new period of their request'),
    ('examCommittee', 'teacher_monthly_plans', 'update',
     '{resolutionType,resolutionReason,compensationLessons,resolvedAt,updatedAt}',
     'committee_of_plan', 'extension or skipping of a plan'),
    ('examCommittee', 'exam_monthly_plan_edit_requests', 'update',
     '{status,reviewNote,reviewedBy,reviewedAt,updatedAt}', 'committee_reviews_unlock',
     'approval or rejection of an unlock request'),

    -- The teacher's side of the monthly plan: a plan per request addressed to it, sent again only
    -- with its own approved unlock; its unlock requests; its request messages answered.
    ('teacher', 'teacher_monthly_plans', 'create', NULL, 'teacher_new_plan', 'first sending of a plan'),
    ('teacher', 'teacher_monthly_plans', 'update',
     '{requestId,teacherId,teacherName,assignmentKey,schoolId,schoolName,subjectId,subjectName,gradeId,gradeName,'
     'sectionId,sectionName,periodStart,periodEnd,fromPage,toPage,targetPage,details,status,resolutionType,'
     'resolutionReason,compensationLessons,updatedAt}',
     'teacher_resend_plan', 'a sent plan again, spending the approved unlock in the same call'),
    ('teacher', 'exam_monthly_plan_edit_requests', 'create', NULL, 'teacher_new_unlock', 'an unlock request'),
    ('teacher', 'exam_monthly_plan_edit_requests', 'update', '{status,usedAt,updatedAt}', 'teacher_used_unlock',
     'the client''s own mark of the spent unlock'),
    ('teacher', 'exam_committee_messages', 'update', '{status,answeredAt,updatedAt}', 'teacher_answers_request',
     'its request messages in progress once it sent a plan'),
    ('teacher', 'teacher_annual_plans', 'create', NULL, 'teacher_annual_plan', 'an annual plan'),
    ('teacher', 'teacher_annual_plans', 'update', NULL, 'teacher_annual_plan', 'an annual plan sent again'),

    -- Question delivery requests: the request, its messages and the delivery marks.
    ('examCommittee', 'exam_question_requests', 'create', NULL, 'committee_own_request',
     'a question delivery request to teachers of its schools'),
    ('examCommittee', 'exam_question_requests', 'update', '{deliveredQuestionKeys,deliveredTeacherIds,updatedAt}',
     'committee_own_request', 'a subject marked delivered or not'),

    -- The pass decision: its settings record per school and year, and the notice to a raised student.
    ('examCommittee', 'exam_committee_messages', 'create', NULL, 'committee_decision_settings',
     'the decision settings of a school and year of the committee'),
    ('examCommittee', 'exam_committee_messages', 'update', NULL, 'committee_decision_settings',
     'new decision settings of a school and year of the committee'),
    ('examCommittee', 'notifications', 'create', NULL, 'committee_decision_notice',
     'the notice to a student whose subjects the decision raised'),

    -- Everyone: read marks on what is addressed to it, its presence, and chat as a side of the thread.
    ('', 'exam_committee_messages', 'update', '{isRead,readAt,updatedAt}', 'addressed_read_mark',
     'read marks of messages addressed to the caller'),
    ('', 'exam_committee_chat_presence', 'create', '{userUid,schoolId,schoolIds,activeThreadId,isActive,updatedAt}',
     'own_presence', 'first presence of the caller'),
    ('', 'exam_committee_chat_presence', 'update', '{userUid,schoolId,schoolIds,activeThreadId,isActive,updatedAt}',
     'own_presence', 'presence of the caller'),
    ('', 'exam_committee_messages', 'create', NULL, 'chat_side', 'a chat message the caller sends as one side');

-- Reads of the seven collections; none of them has a direct write rule, so only the procedures
-- below write them.
DELETE FROM norvo_access.rules WHERE collection IN ('exam_committee_messages', 'exam_committee_chat_presence',
    'exam_monthly_plan_requests', 'exam_monthly_plan_edit_requests', 'teacher_monthly_plans', 'teacher_annual_plans',
    'exam_question_requests');
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('exam_monthly_plan_requests', 'read', '{examCommittee}', 'school', '{schoolId,schoolIds}', NULL, NULL,
     'requests for the committee''s schools'),
    ('exam_monthly_plan_requests', 'read', '{examCommittee}', 'own', '{committeeUid}', NULL, NULL, 'own requests'),
    ('exam_monthly_plan_requests', 'read', '{}', 'addressed', '{teacherIds}', NULL, NULL,
     'the teacher''s hub: requests addressed to it'),
    ('exam_question_requests', 'read', '{examCommittee}', 'school', '{schoolId,schoolIds}', NULL, NULL,
     'requests for the committee''s schools'),
    ('exam_question_requests', 'read', '{examCommittee}', 'own', '{committeeUid}', NULL, NULL, 'own requests'),
    ('exam_question_requests', 'read', '{}', 'addressed', '{teacherIds}', NULL, NULL, 'requests addressed to it'),
    ('exam_committee_messages', 'read', '{}', 'addressed', '{recipientUid}', NULL, NULL, 'messages to the caller'),
    ('exam_committee_messages', 'read', '{}', 'own', '{senderUid,teacherUid,committeeUid}', NULL, NULL,
     'both sides of a chat thread; the committee''s own request messages'),
    ('exam_committee_chat_presence', 'read', '{}', 'own', '{_id}', NULL, NULL, 'own presence'),
    ('teacher_monthly_plans', 'read', '{examCommittee}', 'school', '{schoolId}', NULL, NULL,
     'plans of the committee''s schools'),
    ('teacher_monthly_plans', 'read', '{}', 'own', '{teacherId}', NULL, NULL, 'the teacher''s own plans'),
    ('teacher_annual_plans', 'read', '{examCommittee}', 'school', '{schoolId}', NULL, NULL,
     'plans of the committee''s schools'),
    ('teacher_annual_plans', 'read', '{}', 'own', '{teacherId}', NULL, NULL, 'the teacher''s own plans'),
    ('exam_monthly_plan_edit_requests', 'read', '{examCommittee}', 'school', '{schoolId,schoolIds}', NULL, NULL,
     'unlock requests of the committee''s schools'),
    ('exam_monthly_plan_edit_requests', 'read', '{examCommittee}', 'own', '{committeeUid}', NULL, NULL,
     'the committee''s inbox'),
    ('exam_monthly_plan_edit_requests', 'read', '{}', 'own', '{teacherId}', NULL, NULL,
     'the teacher''s own unlock requests');

-- Trimmed text of a field; the empty text for a missing or null one.
CREATE OR REPLACE FUNCTION norvo_committee.text_of(p_data jsonb, p_key text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT btrim(coalesce(p_data ->> p_key, '')) $$;

-- The non-empty trimmed texts of a list field; empty for anything but a list.
CREATE OR REPLACE FUNCTION norvo_committee.list_of(p_data jsonb, p_key text) RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce(array_agg(btrim(e)) FILTER (WHERE btrim(e) <> ''), '{}')
    FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(p_data -> p_key) = 'array' THEN p_data -> p_key
                                        ELSE '[]' END) e
$$;

-- The schools a record or profile names: its schoolId and its schoolIds.
CREATE OR REPLACE FUNCTION norvo_committee.schools_of(p_data jsonb) RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT norvo_committee.list_of(p_data, 'schoolIds')
        || CASE WHEN jsonb_typeof(p_data -> 'schoolId') = 'string' AND btrim(p_data ->> 'schoolId') <> ''
                THEN ARRAY[btrim(p_data ->> 'schoolId')] ELSE '{}'::text[] END
$$;

-- A part of a chat thread id: every character outside A-Z, a-z, 0-9, "_" and "-" becomes "_".
CREATE OR REPLACE FUNCTION norvo_committee.thread_part(p_text text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT regexp_replace(coalesce(p_text, ''), '[^A-Za-z0-9_-]', '_', 'g') $$;

CREATE OR REPLACE FUNCTION norvo_committee.thread_id(p_teacher text, p_committee text, p_school text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT 'committee_chat_' || norvo_committee.thread_part(p_teacher) || '_'
        || norvo_committee.thread_part(p_committee) || '_' || norvo_committee.thread_part(p_school)
$$;

-- The stored data of a document, or NULL.
CREATE OR REPLACE FUNCTION norvo_committee.stored(p_collection text, p_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$ SELECT d.data FROM public.norvo_documents d WHERE d.path = p_collection || '/' || p_id $$;

-- The caller's users profile, as norvo_access.caller finds it.
CREATE OR REPLACE FUNCTION norvo_committee.profile_of(p_uid text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT d.data FROM public.norvo_documents d
    WHERE p_uid IS NOT NULL AND d.collection_path = 'users'
      AND (d.document_id = p_uid OR d.data ->> 'uid' = p_uid)
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
    ORDER BY (d.document_id = p_uid) DESC, d.created_at
    LIMIT 1
$$;

-- The active exam committee account behind an id, or NULL.
CREATE OR REPLACE FUNCTION norvo_committee.active_committee(p_uid text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT p FROM (SELECT norvo_committee.profile_of(p_uid) AS p) x
    WHERE btrim(coalesce(p ->> 'role', '')) = 'examCommittee' AND lower(coalesce(p ->> 'isActive', 'true')) <> 'false'
$$;

-- Why the caller may not make this write under the scope; NULL when it may.
--   p_old: the stored data (NULL for a create); p_new: the data as it would be stored.
CREATE OR REPLACE FUNCTION norvo_committee.write_refusal(p_who jsonb, p_profile jsonb, p_scope text,
                                                         p_collection text, p_id text, p_old jsonb, p_new jsonb)
    RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    uid text := p_who ->> 'uid';
    scope_schools text[] := norvo_committee.schools_of(p_profile);
    request jsonb;
    plan jsonb;
    schools text[];
    other_plan boolean;
    newest text;
    role_of_sender text;
    committee jsonb;
BEGIN
    CASE p_scope
    WHEN 'committee_own_request' THEN
        IF p_old IS NOT NULL AND norvo_committee.text_of(p_old, 'committeeUid') <> uid THEN
            RETURN 'لا يمكن تعديل طلب تابع للجنة أخرى';
        END IF;
        IF norvo_committee.text_of(p_new, 'committeeUid') <> uid THEN
            RETURN 'لا يمكن إنشاء طلب باسم لجنة أخرى';
        END IF;
        schools := norvo_committee.schools_of(p_new);
        IF cardinality(schools) = 0 OR NOT schools <@ scope_schools
           OR (p_old IS NOT NULL AND NOT norvo_committee.schools_of(p_old) <@ scope_schools) THEN
            RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
        END IF;
        -- Only teachers of the request's schools are addressed: the request opens plans and
        -- messages to whoever it names.
        IF p_old IS NULL OR p_old -> 'teacherIds' IS DISTINCT FROM p_new -> 'teacherIds' THEN
            IF EXISTS (
                SELECT 1 FROM unnest(norvo_committee.list_of(p_new, 'teacherIds')) t(id)
                CROSS JOIN LATERAL (SELECT norvo_committee.profile_of(t.id) AS p) tp
                WHERE tp.p IS NULL OR btrim(coalesce(tp.p ->> 'role', '')) <> 'teacher'
                   OR NOT (norvo_committee.schools_of(tp.p)
                           || coalesce((SELECT array_agg(btrim(a ->> 'schoolId')) FROM jsonb_array_elements(
                                            CASE WHEN jsonb_typeof(tp.p -> 'assignments') = 'array'
                                                 THEN tp.p -> 'assignments' ELSE '[]' END) a
                                        WHERE jsonb_typeof(a) = 'object'), '{}'))
                          && schools) THEN
                RETURN 'الطلب موجه إلى حساب ليس مدرساً في مدرسة من مدارس الطلب ضمن نطاق اللجنة';
            END IF;
        END IF;
        RETURN NULL;

    WHEN 'committee_request_message' THEN
        IF norvo_committee.text_of(p_new, 'type') NOT IN ('monthlyPlanRequest', 'questionDeliveryRequest')
           OR (p_old IS NOT NULL AND norvo_committee.text_of(p_old, 'type') <> norvo_committee.text_of(p_new, 'type')) THEN
            RETURN 'نوع رسالة اللجنة غير صحيح';
        END IF;
        IF (p_old IS NOT NULL AND norvo_committee.text_of(p_old, 'committeeUid') <> uid)
           OR norvo_committee.text_of(p_new, 'committeeUid') <> uid THEN
            RETURN 'لا يمكن تعديل طلب تابع للجنة أخرى';
        END IF;
        request := norvo_committee.stored(
            CASE norvo_committee.text_of(p_new, 'type') WHEN 'monthlyPlanRequest' THEN 'exam_monthly_plan_requests'
                 ELSE 'exam_question_requests' END,
            norvo_committee.text_of(p_new, 'requestId'));
        IF request IS NULL THEN
            RETURN 'طلب اللجنة المرتبط بالرسالة غير موجود';
        END IF;
        IF norvo_committee.text_of(request, 'committeeUid') <> uid THEN
            RETURN 'لا يمكن تعديل طلب تابع للجنة أخرى';
        END IF;
        IF NOT norvo_committee.schools_of(request) <@ scope_schools THEN
            RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
        END IF;
        IF NOT norvo_committee.text_of(p_new, 'recipientUid') = ANY (norvo_committee.list_of(request, 'teacherIds')) THEN
            RETURN 'المستلم ليس من المدرسين الموجه إليهم الطلب';
        END IF;
        RETURN NULL;

    WHEN 'committee_of_plan' THEN
        request := norvo_committee.stored('exam_monthly_plan_requests', norvo_committee.text_of(p_old, 'requestId'));
        IF request IS NOT NULL THEN
            IF norvo_committee.text_of(request, 'committeeUid') <> uid THEN
                RETURN 'لا يمكن تعديل طلب تابع للجنة أخرى';
            END IF;
        ELSIF NOT norvo_committee.text_of(p_old, 'schoolId') = ANY (scope_schools) THEN
            RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
        END IF;
        RETURN NULL;

    WHEN 'committee_reviews_unlock' THEN
        -- The committee of the plan's request reviews; without one, a committee serving the school.
        plan := norvo_committee.stored('teacher_monthly_plans', norvo_committee.text_of(p_old, 'planId'));
        request := norvo_committee.stored('exam_monthly_plan_requests',
            coalesce(nullif(norvo_committee.text_of(plan, 'requestId'), ''), norvo_committee.text_of(p_old, 'requestId')));
        IF request IS NOT NULL THEN
            IF norvo_committee.text_of(request, 'committeeUid') <> uid THEN
                RETURN 'لا يمكن تعديل طلب تابع للجنة أخرى';
            END IF;
        ELSIF NOT coalesce(nullif(norvo_committee.text_of(plan, 'schoolId'), ''), norvo_committee.text_of(p_old, 'schoolId'))
                  = ANY (scope_schools) THEN
            RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
        END IF;
        IF norvo_committee.text_of(p_new, 'status') NOT IN ('approved', 'rejected') THEN
            RETURN 'حالة مراجعة طلب التعديل غير صحيحة';
        END IF;
        IF norvo_committee.text_of(p_new, 'reviewedBy') <> uid THEN
            RETURN 'لا يمكن تسجيل المراجعة باسم مستخدم آخر';
        END IF;
        RETURN NULL;

    WHEN 'teacher_new_plan', 'teacher_resend_plan' THEN
        IF norvo_committee.text_of(p_new, 'teacherId') <> uid
           OR (p_old IS NOT NULL AND norvo_committee.text_of(p_old, 'teacherId') <> uid) THEN
            RETURN 'لا يمكن إرسال خطة باسم مدرس آخر';
        END IF;
        IF p_old IS NOT NULL AND norvo_committee.text_of(p_old, 'requestId') <> norvo_committee.text_of(p_new, 'requestId') THEN
            RETURN 'لا يمكن نقل الخطة إلى طلب آخر';
        END IF;
        request := norvo_committee.stored('exam_monthly_plan_requests', norvo_committee.text_of(p_new, 'requestId'));
        IF request IS NULL THEN
            RETURN 'طلب الخطة غير موجود';
        END IF;
        IF NOT uid = ANY (norvo_committee.list_of(request, 'teacherIds')) THEN
            RETURN 'هذا الطلب غير موجه إلى حسابك';
        END IF;
        IF norvo_committee.text_of(p_new, 'schoolId') = '' OR norvo_committee.text_of(p_new, 'assignmentKey') = '' THEN
            RETURN 'تعذر تحديد المادة المرتبطة بالخطة';
        END IF;
        IF cardinality(norvo_committee.list_of(request, 'schoolIds')) > 0
           AND NOT norvo_committee.text_of(p_new, 'schoolId') = ANY (norvo_committee.list_of(request, 'schoolIds')) THEN
            RETURN 'هذه المادة خارج نطاق طلب اللجنة';
        END IF;
        IF p_new ->> 'status' IS DISTINCT FROM 'submitted' THEN
            RETURN 'حالة الخطة غير صحيحة';
        END IF;
        IF norvo_committee.text_of(p_new, 'resolutionType') <> ''
           OR (jsonb_typeof(p_new -> 'compensationLessons') = 'array' AND jsonb_array_length(p_new -> 'compensationLessons') > 0)
           OR (p_old IS NULL AND p_new ? 'resolvedAt') THEN
            RETURN 'لا يمكن للمدرس معالجة خطته';
        END IF;
        IF p_old IS NULL THEN
            -- A second plan of the same assignment for the request would step around the lock.
            SELECT true INTO other_plan FROM public.norvo_documents d
            WHERE d.collection_path = 'teacher_monthly_plans' AND d.document_id <> p_id
              AND norvo_committee.text_of(d.data, 'requestId') = norvo_committee.text_of(p_new, 'requestId')
              AND norvo_committee.text_of(d.data, 'teacherId') = uid
              AND norvo_committee.text_of(d.data, 'assignmentKey') = norvo_committee.text_of(p_new, 'assignmentKey')
            LIMIT 1;
            IF coalesce(other_plan, false) THEN
                RETURN 'الخطة مرسلة ومقفلة. أرسل طلب تعديل مع السبب وانتظر موافقة اللجنة.';
            END IF;
        ELSIF NOT EXISTS (SELECT 1 FROM public.norvo_documents d
                          WHERE d.collection_path = 'exam_monthly_plan_edit_requests'
                            AND norvo_committee.text_of(d.data, 'planId') = p_id
                            AND norvo_committee.text_of(d.data, 'teacherId') = uid
                            AND d.data ->> 'status' = 'approved') THEN
            RETURN 'الخطة مرسلة ومقفلة. أرسل طلب تعديل مع السبب وانتظر موافقة اللجنة.';
        END IF;
        RETURN NULL;

    WHEN 'teacher_new_unlock' THEN
        IF norvo_committee.text_of(p_new, 'teacherId') <> uid THEN
            RETURN 'لا يمكن إرسال طلب تعديل باسم مدرس آخر';
        END IF;
        plan := norvo_committee.stored('teacher_monthly_plans', norvo_committee.text_of(p_new, 'planId'));
        IF plan IS NULL OR norvo_committee.text_of(plan, 'teacherId') <> uid THEN
            RETURN 'تعذر تحديد الخطة';
        END IF;
        IF p_new ->> 'status' IS DISTINCT FROM 'pending' THEN
            RETURN 'طلب التعديل الجديد يبدأ قيد المراجعة';
        END IF;
        IF char_length(norvo_committee.text_of(p_new, 'reason')) < 3 THEN
            RETURN 'اكتب سبب التعديل بشكل واضح';
        END IF;
        request := norvo_committee.stored('exam_monthly_plan_requests', norvo_committee.text_of(plan, 'requestId'));
        IF norvo_committee.text_of(p_new, 'requestId') <> norvo_committee.text_of(plan, 'requestId')
           OR norvo_committee.text_of(p_new, 'committeeUid') <> norvo_committee.text_of(request, 'committeeUid') THEN
            RETURN 'طلب التعديل لا يطابق الخطة وطلبها';
        END IF;
        SELECT d.data ->> 'status' INTO newest FROM public.norvo_documents d
        WHERE d.collection_path = 'exam_monthly_plan_edit_requests'
          AND norvo_committee.text_of(d.data, 'planId') = norvo_committee.text_of(p_new, 'planId')
          AND norvo_committee.text_of(d.data, 'teacherId') = uid
          AND d.data ->> 'status' IN ('pending', 'approved')
        ORDER BY d.data ->> 'status' DESC
        LIMIT 1;
        IF newest = 'pending' THEN
            RETURN 'يوجد طلب تعديل قيد المراجعة لهذه المادة';
        ELSIF newest = 'approved' THEN
            RETURN 'تمت الموافقة على التعديل بالفعل. افتح المادة وعدلها.';
        END IF;
        RETURN NULL;

    WHEN 'teacher_used_unlock' THEN
        IF norvo_committee.text_of(p_old, 'teacherId') <> uid THEN
            RETURN 'لا يمكن تعديل طلب تعديل مدرس آخر';
        END IF;
        IF p_new ->> 'status' IS DISTINCT FROM 'used' OR p_old ->> 'status' NOT IN ('approved', 'used') THEN
            RETURN 'لا يملك المدرس تغيير حالة طلب التعديل';
        END IF;
        RETURN NULL;

    WHEN 'teacher_answers_request' THEN
        IF norvo_committee.text_of(p_old, 'recipientUid') <> uid OR p_old ->> 'type' IS DISTINCT FROM 'monthlyPlanRequest' THEN
            RETURN 'هذه الرسالة غير موجهة إلى حسابك';
        END IF;
        IF p_new ->> 'status' IS DISTINCT FROM 'inProgress' THEN
            RETURN 'حالة الرسالة غير صحيحة';
        END IF;
        RETURN NULL;

    WHEN 'teacher_annual_plan' THEN
        IF norvo_committee.text_of(p_new, 'teacherId') <> uid
           OR (p_old IS NOT NULL AND norvo_committee.text_of(p_old, 'teacherId') <> uid) THEN
            RETURN 'لا يمكن إرسال خطة باسم مدرس آخر';
        END IF;
        IF NOT p_who -> 'schools' ? norvo_committee.text_of(p_new, 'schoolId') THEN
            RETURN 'هذه المادة ليست من مواد حسابك';
        END IF;
        RETURN NULL;

    WHEN 'addressed_read_mark' THEN
        IF norvo_committee.text_of(p_old, 'recipientUid') <> uid THEN
            RETURN 'هذه الرسالة غير موجهة إلى حسابك';
        END IF;
        IF p_new -> 'isRead' IS DISTINCT FROM 'true'::jsonb THEN
            RETURN 'حالة القراءة غير صحيحة';
        END IF;
        RETURN NULL;

    WHEN 'own_presence' THEN
        IF p_id <> uid OR norvo_committee.text_of(p_new, 'userUid') <> uid THEN
            RETURN 'لا يمكن تسجيل حضور مستخدم آخر';
        END IF;
        IF jsonb_typeof(p_new -> 'isActive') IS DISTINCT FROM 'boolean' THEN
            RETURN 'حالة الحضور غير صحيحة';
        END IF;
        RETURN NULL;

    WHEN 'committee_decision_settings' THEN
        IF p_new ->> 'type' IS DISTINCT FROM 'examDecisionSettings'
           OR (p_old IS NOT NULL AND p_old ->> 'type' IS DISTINCT FROM 'examDecisionSettings') THEN
            RETURN 'نوع سجل إعدادات القرار غير صحيح';
        END IF;
        IF p_new ->> 'senderUid' IS DISTINCT FROM uid OR p_new ->> 'recipientUid' IS DISTINCT FROM uid
           OR p_new ->> 'committeeUid' IS DISTINCT FROM uid THEN
            RETURN 'لا يمكن حفظ إعدادات القرار باسم لجنة أخرى';
        END IF;
        IF jsonb_typeof(p_new -> 'schoolId') IS DISTINCT FROM 'string' OR norvo_committee.text_of(p_new, 'schoolId') = ''
           OR NOT norvo_committee.schools_of(p_new) <@ scope_schools
           OR (p_old IS NOT NULL AND NOT norvo_committee.schools_of(p_old) <@ scope_schools) THEN
            RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
        END IF;
        -- One record per school and year: its id is built from both, as the client builds it.
        IF jsonb_typeof(p_new -> 'academicYear') IS DISTINCT FROM 'string'
           OR p_id IS DISTINCT FROM 'decision_settings_' || (p_new ->> 'schoolId') || '_'
                                   || regexp_replace(p_new ->> 'academicYear', '[^0-9A-Za-z_-]', '_', 'g') THEN
            RETURN 'معرف سجل إعدادات القرار لا يطابق المدرسة والسنة الدراسية';
        END IF;
        RETURN NULL;

    WHEN 'committee_decision_notice' THEN
        IF p_new ->> 'type' IS DISTINCT FROM 'examDecision' OR p_new ->> 'targetType' IS DISTINCT FROM 'oneStudent' THEN
            RETURN 'نوع إشعار القرار غير صحيح';
        END IF;
        IF p_new ->> 'senderUid' IS DISTINCT FROM uid OR p_new ->> 'committeeUid' IS DISTINCT FROM uid THEN
            RETURN 'لا يمكن إرسال إشعار باسم لجنة أخرى';
        END IF;
        IF p_new ->> 'eventId' IS DISTINCT FROM p_id THEN
            RETURN 'معرف الإشعار لا يطابق معرف الحدث';
        END IF;
        IF NOT norvo_committee.text_of(p_new, 'schoolId') = ANY (scope_schools) THEN
            RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
        END IF;
        SELECT d.data INTO request FROM public.norvo_documents d
        WHERE d.path = 'students/' || norvo_committee.text_of(p_new, 'studentId')
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
          AND coalesce(d.data -> 'isDeleted', 'false'::jsonb) <> 'true'::jsonb;
        IF norvo_committee.text_of(p_new, 'studentId') = '' OR request IS NULL
           OR norvo_committee.text_of(request, 'schoolId') <> norvo_committee.text_of(p_new, 'schoolId') THEN
            RETURN 'الطالب ليس من طلاب هذه المدرسة';
        END IF;
        IF coalesce(p_new ->> 'userUid', '') NOT IN ('', norvo_committee.text_of(request, 'userUid')) THEN
            RETURN 'حساب الطالب في الإشعار لا يطابق سجل الطالب';
        END IF;
        RETURN NULL;

    WHEN 'chat_side' THEN
        IF p_new ->> 'type' IS DISTINCT FROM 'committeeChat' THEN
            RETURN 'نوع الرسالة غير صحيح';
        END IF;
        IF norvo_committee.text_of(p_new, 'senderUid') <> uid THEN
            RETURN 'لا يمكن إرسال رسالة باسم مستخدم آخر';
        END IF;
        role_of_sender := p_new ->> 'senderRole';
        IF role_of_sender = 'examCommittee' THEN
            IF p_who ->> 'role' <> 'examCommittee' OR p_new ->> 'committeeUid' IS DISTINCT FROM uid
               OR p_new ->> 'recipientUid' IS DISTINCT FROM p_new ->> 'teacherUid' THEN
                RETURN 'لا يمكن إرسال رسالة باسم مستخدم آخر';
            END IF;
            IF NOT norvo_committee.text_of(p_new, 'schoolId') = ANY (scope_schools) THEN
                RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
            END IF;
        ELSIF role_of_sender = 'teacher' THEN
            IF p_who ->> 'role' IS DISTINCT FROM 'teacher' OR p_new ->> 'teacherUid' IS DISTINCT FROM uid
               OR p_new ->> 'recipientUid' IS DISTINCT FROM p_new ->> 'committeeUid' THEN
                RETURN 'لا يمكن إرسال رسالة باسم مستخدم آخر';
            END IF;
            committee := norvo_committee.active_committee(p_new ->> 'committeeUid');
            IF committee IS NULL OR NOT norvo_committee.text_of(p_new, 'schoolId') = ANY (norvo_committee.schools_of(committee)) THEN
                RETURN 'اللجنة غير متاحة لهذه المدرسة';
            END IF;
        ELSE
            RETURN 'صفة المرسل غير صحيحة';
        END IF;
        IF p_new ->> 'threadId' IS DISTINCT FROM
           norvo_committee.thread_id(p_new ->> 'teacherUid', p_new ->> 'committeeUid', p_new ->> 'schoolId') THEN
            RETURN 'معرف المحادثة لا يطابق أطرافها';
        END IF;
        IF p_new -> 'isRead' IS DISTINCT FROM 'false'::jsonb THEN
            RETURN 'الرسالة الجديدة تبدأ غير مقروءة';
        END IF;
        RETURN NULL;
    ELSE
        RETURN 'لا تملك صلاحية هذه الكتابة';
    END CASE;
END
$$;

-- Writes one document of a committee collection (or a notice) for the signed-in caller: with
-- p_merge the given fields go over the stored document and its other fields stay; without, the
-- document is written whole. The caller's role, scope and the table of writes decide; a refusal
-- raises its message and writes nothing.
CREATE OR REPLACE FUNCTION public.norvo_exam_committee_write(p_collection text, p_document_id text, p_data jsonb,
                                                             p_merge boolean DEFAULT true) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    profile jsonb;
    old_data jsonb;
    new_data jsonb;
    given jsonb;
    op text;
    is_stored boolean;
    changed text[];
    refusal text;
    first_refusal text;
    rule record;
    unlock record;
    now_text text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
BEGIN
    IF uid IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً لحفظ سجلات اللجنة' USING ERRCODE = '42501';
    END IF;
    profile := norvo_committee.profile_of(uid);
    IF profile IS NOT NULL AND lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه حفظ سجلات اللجنة' USING ERRCODE = '42501';
    END IF;
    IF profile IS NULL OR coalesce(who ->> 'role', '') = '' THEN
        RAISE EXCEPTION 'تعذر تحديد صلاحية الحساب الحالي' USING ERRCODE = '42501';
    END IF;
    IF p_collection IS NULL OR p_collection NOT IN ('exam_committee_messages', 'exam_committee_chat_presence',
        'exam_monthly_plan_requests', 'exam_monthly_plan_edit_requests', 'teacher_monthly_plans',
        'teacher_annual_plans', 'exam_question_requests', 'notifications') THEN
        RAISE EXCEPTION 'هذه المجموعة ليست من سجلات اللجنة' USING ERRCODE = '42501';
    END IF;
    IF p_document_id IS NULL OR btrim(p_document_id) = '' THEN
        RAISE EXCEPTION 'معرف المستند مطلوب' USING ERRCODE = '22023';
    END IF;
    IF position('/' in p_document_id) > 0 OR length(p_document_id) > 500 OR p_document_id <> btrim(p_document_id) THEN
        RAISE EXCEPTION 'معرف المستند غير صالح' USING ERRCODE = '22023';
    END IF;
    IF p_data IS NULL OR jsonb_typeof(p_data) <> 'object' THEN
        RAISE EXCEPTION 'بيانات المستند يجب أن تكون كائناً' USING ERRCODE = '22023';
    END IF;
    -- The client's own read marks travel back in merges; they are not data.
    given := p_data - ARRAY['_createdAt', '_updatedAt', '_documentId', '_path'];

    SELECT true, d.data INTO is_stored, old_data FROM public.norvo_documents d
    WHERE d.path = p_collection || '/' || p_document_id
    FOR UPDATE;
    IF coalesce(is_stored, false) THEN
        op := 'update';
        old_data := coalesce(old_data, '{}'::jsonb);
        IF jsonb_typeof(old_data) <> 'object' THEN
            old_data := '{}'::jsonb;
        END IF;
        new_data := CASE WHEN coalesce(p_merge, true) THEN old_data || given ELSE given END;
    ELSE
        op := 'create';
        old_data := NULL;
        new_data := given;
    END IF;

    SELECT coalesce(array_agg(k), '{}') INTO changed FROM (
        SELECT k FROM jsonb_object_keys(coalesce(old_data, '{}'::jsonb) || new_data) k
        WHERE coalesce(old_data, '{}'::jsonb) -> k IS DISTINCT FROM new_data -> k) c;

    FOR rule IN SELECT w.* FROM norvo_access.committee_writes w
                WHERE w.collection = p_collection AND w.operation = op AND (w.role = '' OR w.role = who ->> 'role')
                ORDER BY w.id LOOP
        -- writeCommitteeDocument stamps the committee's own id on what it sends.
        CONTINUE WHEN rule.fields IS NOT NULL AND NOT changed <@ (rule.fields
            || CASE WHEN who ->> 'role' = 'examCommittee' AND new_data ->> 'committeeUid' = uid
                    THEN ARRAY['committeeUid'] ELSE '{}'::text[] END);
        refusal := norvo_committee.write_refusal(who, profile, rule.scope, p_collection, p_document_id, old_data, new_data);
        IF refusal IS NULL THEN
            IF rule.scope = 'teacher_resend_plan' THEN
                -- The newest approved unlock of the teacher for the plan is spent by this sending.
                SELECT d.document_id, d.data INTO unlock FROM public.norvo_documents d
                WHERE d.collection_path = 'exam_monthly_plan_edit_requests'
                  AND norvo_committee.text_of(d.data, 'planId') = p_document_id
                  AND norvo_committee.text_of(d.data, 'teacherId') = uid
                  AND d.data ->> 'status' = 'approved'
                ORDER BY d.data ->> 'createdAt' DESC NULLS LAST
                LIMIT 1
                FOR UPDATE;
                IF unlock.document_id IS NULL THEN
                    RAISE EXCEPTION 'الخطة مرسلة ومقفلة. أرسل طلب تعديل مع السبب وانتظر موافقة اللجنة.'
                        USING ERRCODE = '42501';
                END IF;
                PERFORM norvo_access.trusted_store('exam_monthly_plan_edit_requests', unlock.document_id,
                    unlock.data || jsonb_build_object('status', 'used', 'usedAt', now_text, 'updatedAt', now_text));
            END IF;
            PERFORM norvo_access.trusted_store(p_collection, p_document_id, new_data);
            RETURN;
        END IF;
        first_refusal := coalesce(first_refusal, refusal);
    END LOOP;
    IF first_refusal IS NOT NULL THEN
        RAISE EXCEPTION '%', first_refusal USING ERRCODE = '42501';
    END IF;
    RAISE EXCEPTION 'لا تملك صلاحية هذه الكتابة في سجلات اللجنة: %', array_to_string(changed, '، ')
        USING ERRCODE = '42501';
END
$$;

-- Removes a request with what hangs on it, in one transaction, for the request's own committee:
-- "monthly": the request, its plans, their unlock requests and its messages; "questions": the
-- request and its messages.
CREATE OR REPLACE FUNCTION public.norvo_exam_committee_delete_request(p_request_type text, p_request_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    id text := btrim(coalesce(p_request_id, ''));
    collection text;
    request jsonb;
BEGIN
    IF uid IS NULL OR who ->> 'role' IS DISTINCT FROM 'examCommittee' THEN
        RAISE EXCEPTION 'حذف الطلبات متاح للجنة الامتحانية فقط' USING ERRCODE = '42501';
    END IF;
    collection := CASE p_request_type WHEN 'monthly' THEN 'exam_monthly_plan_requests'
                                      WHEN 'questions' THEN 'exam_question_requests' END;
    IF collection IS NULL THEN
        RAISE EXCEPTION 'نوع الطلب غير صحيح' USING ERRCODE = '22023';
    END IF;
    IF id = '' OR position('/' in id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد الطلب' USING ERRCODE = '22023';
    END IF;
    SELECT d.data INTO request FROM public.norvo_documents d WHERE d.path = collection || '/' || id FOR UPDATE;
    IF request IS NULL THEN
        RAISE EXCEPTION 'الطلب غير موجود' USING ERRCODE = '22023';
    END IF;
    IF norvo_committee.text_of(request, 'committeeUid') <> uid THEN
        RAISE EXCEPTION 'لا يمكن حذف طلب تابع للجنة أخرى' USING ERRCODE = '42501';
    END IF;

    IF p_request_type = 'monthly' THEN
        DELETE FROM public.norvo_documents e
        WHERE e.collection_path = 'exam_monthly_plan_edit_requests'
          AND norvo_committee.text_of(e.data, 'planId') IN (
              SELECT p.document_id FROM public.norvo_documents p
              WHERE p.collection_path = 'teacher_monthly_plans' AND norvo_committee.text_of(p.data, 'requestId') = id);
        DELETE FROM public.norvo_documents p
        WHERE p.collection_path = 'teacher_monthly_plans' AND norvo_committee.text_of(p.data, 'requestId') = id;
    END IF;
    DELETE FROM public.norvo_documents m
    WHERE m.collection_path = 'exam_committee_messages' AND norvo_committee.text_of(m.data, 'requestId') = id
      AND m.data ->> 'type' = CASE p_request_type WHEN 'monthly' THEN 'monthlyPlanRequest' ELSE 'questionDeliveryRequest' END;
    DELETE FROM public.norvo_documents r WHERE r.path = collection || '/' || id;
END
$$;

-- Whether the recipient is looking at the thread: its presence is active on that thread and was
-- written within the last 75 seconds (an app that died leaves an active record behind). Answered
-- only to a side of the thread, as its messages name them.
CREATE OR REPLACE FUNCTION public.norvo_exam_committee_chat_is_open(p_recipient_uid text, p_thread_id text)
    RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    recipient text := btrim(coalesce(p_recipient_uid, ''));
    thread text := btrim(coalesce(p_thread_id, ''));
    presence record;
BEGIN
    IF uid IS NULL OR coalesce(who ->> 'role', '') = '' THEN
        RAISE EXCEPTION 'تعذر تحديد صلاحية الحساب الحالي' USING ERRCODE = '42501';
    END IF;
    IF recipient = '' OR thread = '' THEN
        RETURN false;
    END IF;
    IF NOT EXISTS (SELECT 1 FROM public.norvo_documents m
                   WHERE m.collection_path = 'exam_committee_messages' AND m.data ->> 'threadId' = thread
                     AND m.data ->> 'type' = 'committeeChat'
                     AND uid IN (m.data ->> 'teacherUid', m.data ->> 'committeeUid')) THEN
        RAISE EXCEPTION 'لست طرفاً في هذه المحادثة' USING ERRCODE = '42501';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM public.norvo_documents m
                   WHERE m.collection_path = 'exam_committee_messages' AND m.data ->> 'threadId' = thread
                     AND m.data ->> 'type' = 'committeeChat'
                     AND ((m.data ->> 'teacherUid' = uid AND m.data ->> 'committeeUid' = recipient)
                          OR (m.data ->> 'committeeUid' = uid AND m.data ->> 'teacherUid' = recipient))) THEN
        RETURN false;
    END IF;
    SELECT d.data, d.updated_at INTO presence FROM public.norvo_documents d
    WHERE d.path = 'exam_committee_chat_presence/' || recipient;
    RETURN presence.data IS NOT NULL
        AND presence.data -> 'isActive' = 'true'::jsonb
        AND presence.data ->> 'activeThreadId' = thread
        AND presence.updated_at > now() - interval '75 seconds';
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_committee FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_exam_committee_write(text, text, jsonb, boolean) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_exam_committee_delete_request(text, text) FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_exam_committee_chat_is_open(text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_exam_committee_write(text, text, jsonb, boolean) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_exam_committee_delete_request(text, text) TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_exam_committee_chat_is_open(text, text) TO authenticated, service_role;
