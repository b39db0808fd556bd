-- The students' exam results and the committee's marks editor read a school's grades, sections,
-- students and marks records: the committee with full rights, the supervisor, the manager and the
-- founder to view and print. The editor also lists the teachers' assignments in the school. What
-- earlier files already open (the manager's reads, the founder's students and grades, the
-- committee's marks and teachers, the supervisor's students) is not repeated; the rules table is
-- refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('grades', 'read', '{examCommittee,monitor}', 'school', '{schoolId}', NULL, NULL,
     'exam results: the grades of own schools'),
    ('sections', 'read', '{examCommittee,monitor}', 'school', '{schoolId}', NULL, NULL,
     'exam results: the sections of own schools'),
    ('students', 'read', '{examCommittee}', 'school', '{schoolId}', norvo_access.student_class_fields(), NULL,
     'exam results and the marks editor: the students of own schools'),
    ('marks', 'read', '{monitor,investor}', 'school', '{_student}', NULL, NULL,
     'exam results and the marks editor, read-only: marks of own schools'' students'),
    ('users', 'read', '{monitor,investor}', 'school', '{_assignments}', '{assignments}', NULL,
     'the marks editor, read-only: the teachers'' assignments in own schools');
