-- What question delivery and the teacher's view of the committees read beyond the sign-in lookup
-- row (which already shows every profile's role, activity, names and school fields). The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- A teacher whose only tie to a school is an assignment there is one of its teachers: the
    -- committee of that school reads what it teaches (042 covers the profile's own school fields).
    ('users', 'read', '{examCommittee}', 'school', '{_assignments}', '{assignments}', NULL,
     'the teachers of the committee''s schools by their assignments, and what they teach'),
    -- Whether a committee of the teacher's schools is open to teachers.
    ('users', 'read', '{teacher}', 'school', '{schoolIds}', '{teacherPortalEnabled}', NULL,
     'the teacher''s view: whether the committees of its schools are open to teachers');
