-- The lesson plan screen: a teacher posts preparations and quizzes to a section of its own schools,
-- lists its own entries (its photos: 109), marks an entry done or not done and deletes one; a school
-- manager posts in a teacher's name in its schools. A teacher's daily plan for the committee is a
-- row of the same collection that names the teacher in teacherId and teacherUid, without an owner;
-- the teacher lists those by teacherId. The students' notices need nothing more: a
-- teacher creates notices in its schools (031), a manager creates and sees those of its schools
-- (068). Approval requests are filed only by the procedure of 068, and a teacher reads nothing of
-- them. The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_plans', 'create', '{teacher}', 'school', '{schoolId}', NULL,
     '{ownerId,teacherId,teacherName,schoolId,schoolName,gradeName,subject,subjectName,subjectId,sectionId,'
     'sectionName,destinationType,entryType,typeLabel,examDate,note,fromPage,toPage,approvalStatus,isPublished,'
     'approvalRequestedAt,approvalReason,approvedAt,isCompleted,createdAt,updatedAt}',
     'a teacher''s preparation or quiz in its own name (the guard below) to a section of its schools'),
    ('lesson_plans', 'create', '{teacher}', 'school', '{schoolId}', NULL,
     '{entryType,teacherId,teacherUid,teacherName,schoolId,schoolName,subjectId,subjectName,gradeId,gradeName,'
     'sectionId,sectionName,title,details,planDate,createdAt,updatedAt}',
     'a teacher''s daily plan for the committee in its own name (the guard below) in its schools'),
    ('lesson_plans', 'read', '{teacher}', 'own', '{ownerId}', NULL, NULL,
     'the teacher''s own entries, by owner, on the lesson plan screen'),
    ('lesson_plans', 'read', '{teacher}', 'own', '{teacherId}', NULL, NULL,
     'the teacher''s own daily plans, which carry no owner'),
    ('lesson_plans', 'update', '{teacher}', 'own', '{ownerId}', NULL, '{isCompleted,completedAt,updatedAt}',
     'an own entry marked done or not done'),
    ('lesson_plans', 'delete', '{teacher}', 'own', '{ownerId}', NULL, NULL, 'an own entry deleted'),
    ('lesson_plans', 'create', '{manager}', 'school', '{schoolId}', NULL,
     '{ownerId,teacherId,teacherName,schoolId,schoolName,gradeName,subject,subjectName,subjectId,sectionId,'
     'sectionName,destinationType,entryType,typeLabel,examDate,note,fromPage,toPage,approvalStatus,isPublished,'
     'approvedAt,isCompleted,createdAt,updatedAt}',
     'an entry posted in a teacher''s name in own schools, published at once');

-- A teacher's new entry names the teacher itself as its teacher and owner (a daily plan: as its
-- teacher twice, and no other owner): the create rows above can only hold it to its schools.
CREATE OR REPLACE FUNCTION norvo_access.guard_teacher_lesson_entries() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    entry jsonb;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated') OR NEW.collection_path <> 'lesson_plans'
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    -- An upsert that meets a stored row goes on as an update, which the update rows limit.
    IF EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = NEW.path) THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF who ->> 'role' IS DISTINCT FROM 'teacher' OR coalesce((who ->> 'service')::boolean, false)
       OR coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN NEW;
    END IF;
    entry := coalesce(NEW.data, '{}'::jsonb);
    IF entry ->> 'entryType' = 'dailyPlan' THEN
        IF entry ->> 'teacherId' IS DISTINCT FROM who ->> 'uid' OR entry ->> 'teacherUid' IS DISTINCT FROM who ->> 'uid'
           OR (entry ? 'ownerId' AND entry ->> 'ownerId' IS DISTINCT FROM who ->> 'uid') THEN
            RAISE EXCEPTION 'لا يمكن إرسال خطة يومية باسم مدرس آخر' USING ERRCODE = '42501';
        END IF;
        RETURN NEW;
    END IF;
    IF entry ->> 'teacherId' IS DISTINCT FROM who ->> 'uid' OR entry ->> 'ownerId' IS DISTINCT FROM who ->> 'uid' THEN
        RAISE EXCEPTION 'لا يمكن إضافة تحضير أو كوز باسم مدرس آخر' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_teacher_lesson_entries() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_teacher_lesson_entries ON public.norvo_documents;
CREATE TRIGGER norvo_documents_teacher_lesson_entries
    BEFORE INSERT ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_teacher_lesson_entries();
