-- Lesson attendance: a teacher reads the lesson rows of its schools' students (its own, those of the
-- teachers it replaced, and others it then leaves out) and writes one row per student and day.
-- A row carries the school of its student, or of the subject section when the student names none;
-- a row whose school is empty is placed by the student it names. A written row names no school and
-- no student outside the teacher's schools. The rules table is emptied and refilled by 030 at every
-- start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('attendance', 'read', '{teacher}', 'school', '{schoolId,_student}', NULL, NULL,
     'the lesson screen''s day and all-days reads, and the rows its upserts meet'),
    ('attendance', 'create', '{teacher}', 'school_student', '{schoolId,_student}', NULL, NULL,
     'lesson attendance of the students of own schools'),
    ('attendance', 'update', '{teacher}', 'school_student', '{schoolId,_student}', NULL, NULL,
     'a later save of the same lesson day');

-- The school rules above let a teacher write any attendance row of its schools; a teacher writes
-- only lesson rows of its own: their ids begin "lesson_" and its user id, and they name it as the
-- teacher. The manager's daily rows and other teachers' lesson rows stay theirs.
CREATE OR REPLACE FUNCTION norvo_access.guard_lesson_attendance() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    prefix text;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated')
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF coalesce((who ->> 'service')::boolean, false) OR coalesce((who ->> 'admin')::boolean, false)
       OR coalesce(who ->> 'role', '') <> 'teacher' THEN
        RETURN NEW;
    END IF;
    prefix := 'lesson_' || coalesce(who ->> 'uid', '') || '_';
    IF who ->> 'uid' IS NULL OR left(NEW.document_id, length(prefix)) <> prefix
       OR NEW.data ->> 'teacherId' IS DISTINCT FROM who ->> 'uid'
       OR coalesce(NEW.data ->> 'attendanceType', '') = 'dailyGeneral'
       OR (TG_OP = 'UPDATE' AND left(OLD.document_id, length(prefix)) <> prefix) THEN
        RAISE EXCEPTION 'لا تملك صلاحية كتابة حضور لا يخص دروسك' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_lesson_attendance() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_lesson_attendance_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_lesson_attendance_guard
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW WHEN (NEW.collection_path = 'attendance')
    EXECUTE FUNCTION norvo_access.guard_lesson_attendance();
