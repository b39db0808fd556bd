-- The accounts department's cash ledger: its people, their entries and the audit records of
-- deleted entries, each marked with the department's user key (investorKey), which is the
-- department's user id. A department keeps only its own records. Entries and deletion records are
-- added and never changed or removed (a deletion record is final); a person is only archived and
-- restored. Every added or deleted entry is announced to the department's supervisors. The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('investor_payment_people', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'the people of own ledger'),
    ('investor_payment_people', 'create', '{investor}', 'own', '{investorKey}', NULL,
     '{investorKey,name,isActive,createdAt,updatedAt}', 'a person added to own ledger'),
    ('investor_payment_people', 'update', '{investor}', 'own', '{investorKey}', NULL,
     '{isActive,archivedAt,updatedAt}', 'archiving and restoring a person of own ledger'),

    ('investor_payment_entries', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'the entries of own ledger'),
    ('investor_payment_entries', 'create', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'an entry added to own ledger'),

    ('investor_payment_entry_deletions', 'read', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'deleted entries of own ledger, hidden from it'),
    ('investor_payment_entry_deletions', 'create', '{investor}', 'own', '{investorKey}', NULL, NULL,
     'the audit record of an entry deleted from own ledger'),

    -- Notices to the supervisors: the department adds them (the upsert needs the row visible to
    -- its writer, so a second row shows it no field), and a supervisor reads those addressed to it.
    -- The supervisors themselves are found through monitorInvestorId, which 088 already shows.
    ('notifications', 'create', '{investor}', 'own', '{_ownKeyNoStudent}', NULL, NULL,
     'ledger notices to own supervisors, naming no student'),
    ('notifications', 'read', '{investor}', 'own', '{investorKey}', '{}', NULL,
     'rows only: the upsert that adds a ledger notice'),
    ('notifications', 'read', '{monitor}', 'addressed', '{userUid}', NULL, NULL,
     'notices addressed to the supervisor');
