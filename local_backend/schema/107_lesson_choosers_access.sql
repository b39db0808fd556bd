-- The teacher's school chooser of the lesson screens lists the schools that name the teacher as
-- their owner, creator or one of their teachers, besides those of its profile; 030 already opens
-- the schools of its profile and those naming it in teacherId. The whole record, as for those: the
-- lesson screen goes on to read the chosen school's publishing switch. The rules table is emptied
-- and refilled by 030 at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('schools', 'read', '{teacher}', 'addressed', '{ownerId,createdBy,teacherIds}', NULL, NULL,
     'lesson school chooser: the schools linking the teacher as owner, creator or teacher');
