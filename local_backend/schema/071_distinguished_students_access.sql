-- The honour roll: the school's manager lists, adds and removes the school's entries (an entry is
-- written whole under a new id and never changed); the school's students read them; the
-- administrator everything. The photos live at the profile-photo function, which checks its own
-- callers. The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('distinguished_students', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the honour roll of own schools'),
    ('distinguished_students', 'create', '{manager}', 'school', '{schoolId}', NULL, NULL, 'a new honour-roll entry'),
    ('distinguished_students', 'delete', '{manager}', 'school', '{schoolId}', NULL, NULL, 'an honour-roll entry removed'),
    ('distinguished_students', 'read', '{student}', 'school', '{schoolId}', NULL, NULL,
     'the honour roll of the student''s school'),
    ('distinguished_students', 'read', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),
    ('distinguished_students', 'create', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),
    ('distinguished_students', 'update', '{}', 'admin', '{}', NULL, NULL, 'the administrator'),
    ('distinguished_students', 'delete', '{}', 'admin', '{}', NULL, NULL, 'the administrator');
