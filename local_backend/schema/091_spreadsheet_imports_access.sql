-- Spreadsheet imports of the school accounts screen: the accounts department adds each new name of
-- a workbook as a pending student of one of its own schools (the balance import only updates,
-- which 087 opens). The rules table is refilled by 030 at every start, so the row is simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'create', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'pending students imported into own schools');
