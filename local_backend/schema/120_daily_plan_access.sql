-- The committee's daily plan switch: one "dailyPlanAccess" message per school and teacher
-- (id school + "_" + teacher) in exam_committee_messages, written through
-- norvo_exam_committee_write (041) by a committee member of that school for a teacher of that
-- school. The teacher reads it as a message addressed to it and the committee as its own (041's
-- read rows); nothing else here changes what anyone reads.

-- 041 fixes the known write conditions in a check; this one joins them, whatever later files add.
DO $$
DECLARE
    def text;
BEGIN
    SELECT pg_get_constraintdef(c.oid) INTO def FROM pg_constraint c
    WHERE c.conrelid = 'norvo_access.committee_writes'::regclass AND c.conname = 'committee_writes_scope_check';
    IF def IS NOT NULL AND position('committee_daily_plan_access' in def) = 0 THEN
        ALTER TABLE norvo_access.committee_writes DROP CONSTRAINT committee_writes_scope_check;
        EXECUTE format('ALTER TABLE norvo_access.committee_writes ADD CONSTRAINT committee_writes_scope_check '
                       'CHECK (scope = %L OR %s)', 'committee_daily_plan_access', substr(def, 7));
    END IF;
END
$$;

-- 041 empties the table at every start, so these rows are simply added.
INSERT INTO norvo_access.committee_writes (role, collection, operation, fields, scope, note) VALUES
    ('examCommittee', 'exam_committee_messages', 'create', NULL, 'committee_daily_plan_access',
     'the daily plan granted or withdrawn for a teacher of one of the committee''s schools'),
    ('examCommittee', 'exam_committee_messages', 'update', NULL, 'committee_daily_plan_access',
     'a later change of the daily plan switch, by any committee of that school');

-- Why the caller may not write this daily plan access message; NULL when it may.
CREATE OR REPLACE FUNCTION norvo_committee.daily_plan_access_refusal(p_who jsonb, p_profile jsonb, p_id text,
                                                                      p_old jsonb, p_new jsonb)
    RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    uid text := p_who ->> 'uid';
    scope_schools text[] := norvo_committee.schools_of(p_profile);
    school text := norvo_committee.text_of(p_new, 'schoolId');
    teacher_uid text := norvo_committee.text_of(p_new, 'teacherUid');
    teacher jsonb;
BEGIN
    IF p_who ->> 'role' IS DISTINCT FROM 'examCommittee'
       OR btrim(coalesce(p_profile ->> 'role', '')) <> 'examCommittee' THEN
        RETURN 'صلاحية الخطة اليومية تمنحها اللجنة الامتحانية فقط';
    END IF;
    IF p_new ->> 'type' IS DISTINCT FROM 'dailyPlanAccess'
       OR (p_old IS NOT NULL AND p_old ->> 'type' IS DISTINCT FROM 'dailyPlanAccess') THEN
        RETURN 'نوع رسالة اللجنة غير صحيح';
    END IF;
    IF p_new ->> 'committeeUid' IS DISTINCT FROM uid OR p_new ->> 'senderUid' IS DISTINCT FROM uid THEN
        RETURN 'لا يمكن تعديل الصلاحية باسم لجنة أخرى';
    END IF;
    IF jsonb_typeof(p_new -> 'schoolId') IS DISTINCT FROM 'string' OR school = ''
       OR NOT norvo_committee.schools_of(p_new) <@ scope_schools
       OR (p_old IS NOT NULL AND NOT norvo_committee.schools_of(p_old) <@ scope_schools) THEN
        RETURN 'هذه المدرسة ليست ضمن نطاق حساب اللجنة';
    END IF;
    IF teacher_uid = '' OR p_new ->> 'recipientUid' IS DISTINCT FROM teacher_uid
       OR (p_old IS NOT NULL AND p_old ->> 'recipientUid' IS DISTINCT FROM teacher_uid) THEN
        RETURN 'الصلاحية موجهة إلى غير المدرس المذكور فيها';
    END IF;
    -- One message per school and teacher: its id is built from both, as the client builds it.
    IF p_id IS DISTINCT FROM school || '_' || teacher_uid THEN
        RETURN 'معرف الصلاحية لا يطابق المدرسة والمدرس';
    END IF;
    teacher := norvo_committee.profile_of(teacher_uid);
    IF teacher IS NULL OR btrim(coalesce(teacher ->> 'role', '')) <> 'teacher'
       OR NOT school = ANY (norvo_committee.schools_of(teacher)
                            || coalesce((SELECT array_agg(btrim(a ->> 'schoolId')) FROM jsonb_array_elements(
                                             CASE WHEN jsonb_typeof(teacher -> 'assignments') = 'array'
                                                  THEN teacher -> 'assignments' ELSE '[]' END) a
                                         WHERE jsonb_typeof(a) = 'object'), '{}')) THEN
        RETURN 'المدرس ليس من مدرسي هذه المدرسة';
    END IF;
    IF jsonb_typeof(p_new -> 'enabled') IS DISTINCT FROM 'boolean' THEN
        RETURN 'حالة الصلاحية غير صحيحة';
    END IF;
    RETURN NULL;
END
$$;

-- write_refusal learns the new condition by wrapping the one defined before it (041 defines it
-- anew at every start, so the earlier wrapped copy is dropped first). An access message is judged
-- by its own condition under every other rule too, so that its refusal says why, and no rule
-- meant for other messages lets one through; only the teacher's read mark stays open to it.
DROP FUNCTION IF EXISTS norvo_committee.write_refusal_before_daily_access(jsonb, jsonb, text, text, text, jsonb, jsonb);
ALTER FUNCTION norvo_committee.write_refusal(jsonb, jsonb, text, text, text, jsonb, jsonb)
    RENAME TO write_refusal_before_daily_access;

CREATE FUNCTION norvo_committee.write_refusal(p_who jsonb, p_profile jsonb, p_scope text,
                                              p_collection text, p_id text, p_old jsonb, p_new jsonb)
    RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    IF p_collection = 'exam_committee_messages' AND p_scope <> 'addressed_read_mark'
       AND (p_new ->> 'type' = 'dailyPlanAccess' OR p_old ->> 'type' = 'dailyPlanAccess'
            OR p_scope = 'committee_daily_plan_access') THEN
        IF p_scope = 'committee_daily_plan_access' THEN
            RETURN norvo_committee.daily_plan_access_refusal(p_who, p_profile, p_id, p_old, p_new);
        END IF;
        RETURN coalesce(norvo_committee.daily_plan_access_refusal(p_who, p_profile, p_id, p_old, p_new),
                        'لا تملك صلاحية هذه الكتابة');
    END IF;
    RETURN norvo_committee.write_refusal_before_daily_access(p_who, p_profile, p_scope, p_collection, p_id,
                                                             p_old, p_new);
END
$$;

REVOKE ALL ON FUNCTION norvo_committee.daily_plan_access_refusal(jsonb, jsonb, text, jsonb, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION norvo_committee.write_refusal(jsonb, jsonb, text, text, text, jsonb, jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION norvo_committee.write_refusal_before_daily_access(jsonb, jsonb, text, text, text, jsonb, jsonb)
    FROM PUBLIC;

-- The committee's list of received daily plans shows who sent each, for which day, and what it
-- says; 043 lets it read only the fields that match preparations to plans. The daily plan's own
-- fields (title, details, planDate) are not on any other entry of the collection.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_plans', 'read', '{examCommittee}', 'school', '{schoolId}',
     '{teacherId,teacherName,entryType,schoolId,subjectName,gradeName,sectionName,planDate,title,details,createdAt,'
     '_deleted}', NULL,
     'the daily plans a school''s teachers sent, on the committee''s daily plans screen');
