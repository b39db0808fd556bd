-- A founder signs in as role "investor" with the founder mark. The sign-in look-up runs before the
-- session and saw no mark, so his sign-in linked his schools to him as their accounts department;
-- the mark is readable where the role is. The rules table is emptied and refilled by 030 at every
-- start, so this row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('users', 'read', '{}', 'anyone', '{}', '{appRole,accountType,isFounder}', NULL,
     'sign-in lookup: the founder mark, so that a founder''s sign-in leaves his schools'' accounts departments');
