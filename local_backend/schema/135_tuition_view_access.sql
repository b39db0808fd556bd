-- The students' tuition view of one school: the accounts department reads the students of its
-- schools (065), their payments for the history (065) and writes payment reminders (089). The
-- view's own writes are the two locks, the guardian's phone and the address, each with nothing
-- else but its time stamp: this row holds them to those fields, at one of the department's
-- schools, should the wider tuition-accounts row (087) ever be narrowed. A student listed only by
-- its school's name under another school's id stays unreadable to the department: the view shows
-- what the school scope lets it read. The rules table is emptied and refilled by 030 at every
-- start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'update', '{investor}', 'school', '{schoolId}', NULL,
     '{dovraneStudentAccountLocked,gradesLocked,guardianPhone,address,updatedAt}',
     'the tuition view''s locks, guardian phone and address of own schools'' students');
