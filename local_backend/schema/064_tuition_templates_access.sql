-- The schools' letterhead templates: their pieces in pdf_template_chunks, kept by the system
-- administrator on the template screen and read back by everyone who prints a school's documents.
-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
-- 030 already lets the administrator change any field of a school (its pdfTemplates record) and
-- every member read its own schools.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    -- Upload (an upsert, which needs the read row too), replacement clean-up and removal of a kind.
    ('pdf_template_chunks', 'read', '{}', 'admin', '{}', NULL, NULL, 'template screen: pieces of a kind'),
    ('pdf_template_chunks', 'create', '{}', 'admin', '{}', NULL, NULL, 'template upload'),
    ('pdf_template_chunks', 'update', '{}', 'admin', '{}', NULL, NULL,
     'template upload over a piece of the same id; soft delete when a row cannot be removed'),
    ('pdf_template_chunks', 'delete', '{}', 'admin', '{}', NULL, NULL, 'template replacement and removal'),
    -- The roles that print on a school's letterhead read its pieces: the accounts department's
    -- receipts and reports, the manager's official report letter, the founder's documents.
    ('pdf_template_chunks', 'read', '{investor,manager,founder}', 'school', '{schoolId}', NULL, NULL,
     'school letterhead behind receipts and reports');
