-- A student's notices: the student reads the notices addressed to its student record or to its
-- sign-in user id, and on opening one sets only its read mark. The rules table is emptied and
-- refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('notifications', 'read', '{student}', 'own', '{_ownStudent,userUid}', NULL, NULL,
     'the student''s notices, its payment reminders'),
    ('notifications', 'update', '{student}', 'own', '{_ownStudent,userUid}', NULL, '{isRead,readAt}',
     'the read mark of an opened notice');
