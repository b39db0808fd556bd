-- What a teacher's behaviour notes and the student full report read and write. The rules table is emptied and refilled by 030 at every start, so these rows are
-- simply added. 030 already lets the school's manager read, change and remove the attendance rows
-- and behaviour notes of its schools, and 031 lets teachers and managers read the marks records.
-- A record's school is its own schoolId, or the school of the student document its studentId names.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- Behaviour notes of the students of the teacher's schools: listed live, added (the document
    -- store adds with an upsert, which needs the read row too) and deleted, any listed note.
    ('behavior_notes', 'read', '{teacher}', 'school', '{schoolId,_student}', NULL, NULL,
     'behaviour notes screen and the full report'),
    ('behavior_notes', 'create', '{teacher}', 'school_student', '{schoolId,_student}', NULL, NULL, 'a new behaviour note'),
    ('behavior_notes', 'delete', '{teacher}', 'school', '{schoolId,_student}', NULL, NULL, 'deleting a listed note'),
    -- A note whose row cannot be removed is marked deleted instead; nothing else of it may change.
    ('behavior_notes', 'update', '{teacher}', 'school_student', '{schoolId,_student}', NULL,
     '{_deleted,_deletedAt,_deletedBy}', 'soft delete of a note whose removal failed');
-- The attendance rows the history and the full report read are opened to teachers with the lesson
-- attendance screen's (053).
