-- The supervisor's notices to students: 068 already lets a supervisor read its schools' students
-- and create and read the notices of its schools. A group send writes its notices in batches, and
-- a batch that fails part-way removes the notices it had written; the supervisor may therefore
-- remove the notices it sent itself, and no other. The rules table is emptied and refilled by 030
-- at every start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('notifications', 'delete', '{monitor}', 'own', '{sentByUid}', NULL, NULL,
     'undoing the supervisor''s own notices of a failed batch');
