-- The transport fees: the accounts department reads the transport links of its schools' students,
-- only the fields that place a student in a grade and section and carry the fee (never the
-- contractor's or the driver's ids), and changes only the fee. Fields it cannot read keep their
-- stored value when its merge writes the link back; the read marks a merge carries back into the
-- data are readable, so that a second merge may carry them again. The rules table is emptied and
-- refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('transport_assignments', 'read', '{investor}', 'school', '{schoolId}',
     '{schoolId,transportEnabled,gradeName,grade,sectionName,section,studentName,dovraneTransportFee,_deleted,_createdAt,_updatedAt}', NULL,
     'the transport students of own schools with their fees'),
    ('transport_assignments', 'update', '{investor}', 'school_student', '{schoolId}', NULL, '{dovraneTransportFee}',
     'a transport student''s yearly fee, at one of own schools');
