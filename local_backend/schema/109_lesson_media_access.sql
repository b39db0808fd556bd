-- A teacher's lesson photos: the teacher records a photo it sent to a section of one of its schools,
-- lists its own photos live and deletes them. The image itself lies on the media service. The rules
-- table is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('lesson_media', 'create', '{teacher}', 'school', '{schoolId}', NULL,
     '{ownerId,teacherId,teacherName,schoolId,schoolName,gradeName,subject,sectionId,sectionName,description,imageUrl,imageKey,createdAt,updatedAt}',
     'a lesson photo sent to a section of own schools'),
    -- Also the row the document store's upsert adds a photo through.
    ('lesson_media', 'read', '{teacher}', 'own', '{ownerId}', NULL, NULL, 'own lesson photos, live'),
    ('lesson_media', 'delete', '{teacher}', 'own', '{ownerId}', NULL, NULL, 'deleting an own lesson photo');

-- A teacher writes lesson photos only as itself: the students see the teacher a record names.
CREATE OR REPLACE FUNCTION norvo_access.guard_lesson_media() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    photo jsonb;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated') OR NEW.collection_path <> 'lesson_media'
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF coalesce((who ->> 'service')::boolean, false) THEN
        RETURN NEW;
    END IF;
    photo := coalesce(NEW.data, '{}'::jsonb);
    IF who ->> 'uid' IS NULL
       OR jsonb_typeof(photo -> 'ownerId') IS DISTINCT FROM 'string' OR photo ->> 'ownerId' <> who ->> 'uid'
       OR jsonb_typeof(photo -> 'teacherId') IS DISTINCT FROM 'string' OR photo ->> 'teacherId' <> who ->> 'uid' THEN
        RAISE EXCEPTION 'لا يمكن حفظ توثيق درس إلا باسم المدرس نفسه'
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_lesson_media() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_lesson_media ON public.norvo_documents;
CREATE TRIGGER norvo_documents_lesson_media
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_lesson_media();
