-- Marks: the teachers' entry screens and mark sheets, the manager's sheets. A marks record names
-- no school, so its school is the one of the student it names. Teachers write marks records, and
-- their grade-change entries, only through norvo_teacher_marks_write (141), which holds the edit
-- limit and the teacher's assignments.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('marks', 'read', '{teacher,manager}', 'school', '{_student}', NULL, NULL,
     'entry screens and mark sheets of the students of own schools'),
    ('marks', 'read', '{examCommittee}', 'school', '{_student}', NULL, NULL,
     'the committee''s marks editor; it writes them only through norvo_privileged_mark_write'),
    ('marks', 'update', '{manager}', 'school', '{_student}', NULL, NULL, 'records of a renamed section'),
    ('marks', 'delete', '{manager}', 'school', '{_student}', NULL, NULL, 'records of a removed section'),

    -- The grade-change report of the entry screens: a notice per recipient.
    ('grade_change_logs', 'read', '{}', 'admin', '{}', NULL, NULL, 'administration'),
    ('notifications', 'create', '{teacher}', 'school_student', '{schoolId}', NULL, NULL,
     'grade-change and quiz notices to recipients of own schools, about students of own schools'),
    -- The document store adds a record as an upsert, which the database lets through only for a
    -- row its writer may also see: these rows show the teacher no field of it.
    ('notifications', 'read', '{teacher}', 'school', '{schoolId}', '{}', NULL,
     'rows only: the upsert that adds a notice');
-- The report finds its recipients (supervisors by accounts department, founders by their mark)
-- among the accounts of own schools, which 030 shows with those marks.

-- Whether an account a sender addresses belongs to the sender's schools: by its own school fields
-- or an assignment there (a teacher tied to a school only by what it teaches), as the supervisor of the accounts department that owns one of them, or as a founder whose scope
-- takes one of them in (a founder naming no school covers every school).
CREATE OR REPLACE FUNCTION norvo_access.reaches(p_caller jsonb, p_document_id text, p_data jsonb) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT norvo_access.in_scope(p_caller, 'school', '{schoolId,schoolIds,_assignments}', p_document_id, p_data)
        OR (p_caller ->> 'uid' IS NOT NULL AND btrim(coalesce(p_data ->> 'monitorInvestorId', '')) <> '' AND EXISTS (
                SELECT 1 FROM public.norvo_documents s
                WHERE s.collection_path = 'schools' AND p_caller -> 'schools' ? s.document_id
                  AND btrim(coalesce(nullif(btrim(s.data ->> 'investorId'), ''), s.data ->> 'parentInvestorId', ''))
                      = btrim(p_data ->> 'monitorInvestorId')))
        OR (p_caller ->> 'uid' IS NOT NULL
            AND (p_data -> 'isFounder' = 'true'::jsonb OR p_data ->> 'appRole' = 'founder'
                 OR p_data ->> 'accountType' = 'founder')
            AND CASE WHEN jsonb_typeof(p_data -> 'schoolIds') = 'array' THEN jsonb_array_length(p_data -> 'schoolIds') = 0
                     ELSE true END
            AND btrim(coalesce(p_data ->> 'schoolId', '')) = '')
$$;
