-- The supervisor's plans view reads, in its schools, the teachers' daily plan rows of lesson_plans
-- and the monthly and annual plans the committee keeps. 030 already lets it read its own schools;
-- the rules table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_plans', 'read', '{monitor}', 'school', '{schoolId}', NULL, NULL,
     'the supervisor''s daily plans of own schools'),
    ('teacher_monthly_plans', 'read', '{monitor}', 'school', '{schoolId}', NULL, NULL,
     'the supervisor''s monthly plans of own schools'),
    ('teacher_annual_plans', 'read', '{monitor}', 'school', '{schoolId}', NULL, NULL,
     'the supervisor''s annual plans of own schools');
