-- A student's lesson feed: the student reads the teachers' lesson entries and lesson photo records
-- of its school (the screen matches grade and section itself) and fetches the photos by their
-- public links, without a key. The teachers' writes come with their own screens. The rules and
-- buckets tables are emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_plans', 'read', '{student}', 'school', '{schoolId}', NULL, NULL,
     'the lesson feed of the student''s school'),
    ('lesson_media', 'read', '{student}', 'school', '{schoolId}', NULL, NULL,
     'the lesson photos of the student''s school');

-- The lesson photos as the media service serves them: public links, written by the service alone.
INSERT INTO norvo_access.buckets (name, public, writers) VALUES ('lesson-media', true, 'service')
ON CONFLICT (name) DO NOTHING;
