-- The grade-change audit: the supervisor, the exam committee, the founder (an investor account with
-- the founder mark) and the school manager read the entries of their schools; every viewer but the
-- manager (who records no reads) adds its id to an entry's read marks, and changes nothing else.
-- The founder's deleted-payments audit reads tuition_payment_deletions through 088's investor row.
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('grade_change_logs', 'read', '{monitor,examCommittee,investor,manager}', 'school', '{schoolId}', NULL, NULL,
     'the grade-change audit of own schools'),
    ('grade_change_logs', 'update', '{monitor,examCommittee,investor}', 'school', '{schoolId}', NULL,
     '{readByMonitorIds,lastReadAt}', 'a viewer''s read mark on an audit entry of own schools');
