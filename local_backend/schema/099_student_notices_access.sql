-- A school manager's notice to all students reaches every student of the platform, in every
-- school: the manager writes one notice record per student, of other schools too. The rules table
-- is emptied and refilled by 030 at every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('notifications', 'create', '{manager}', 'signed_in', '{}', NULL,
     '{studentId,userUid,studentName,schoolId,schoolName,gradeName,sectionId,sectionName,title,message,originalTitle,type,eventId,targetType,sentByUid,sentByName,senderRole,isRead,createdAt}',
     'a notice to all students: the record of a student of any school'),
    -- The document store adds a record as an upsert, which the database lets through only for a
    -- row its writer may also see: the manager sees the rows of the notices it sent, no field of them.
    ('notifications', 'read', '{manager}', 'own', '{sentByUid}', '{}', NULL,
     'rows only: the upsert that adds a notice to all students');

-- Outside the manager's own schools and their students the row above lets through only the
-- records of a notice to all students that the manager itself sends.
CREATE OR REPLACE FUNCTION norvo_access.guard_manager_notices() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    notice jsonb;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated') OR NEW.collection_path <> 'notifications'
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF who ->> 'role' IS DISTINCT FROM 'manager' OR coalesce((who ->> 'service')::boolean, false)
       OR coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN NEW;
    END IF;
    notice := coalesce(NEW.data, '{}'::jsonb);
    -- A notice of its schools naming a student of them; any other is one of a notice to all.
    IF norvo_access.in_scope(who, 'school_student', '{schoolId}', NEW.document_id, notice) THEN
        RETURN NEW;
    END IF;
    IF notice -> 'type' IS DISTINCT FROM '"managerNotice"'::jsonb
       OR notice -> 'targetType' IS DISTINCT FROM '"allStudents"'::jsonb
       OR notice -> 'senderRole' IS DISTINCT FROM '"manager"'::jsonb
       OR notice ->> 'sentByUid' IS DISTINCT FROM who ->> 'uid' THEN
        RAISE EXCEPTION 'لا يمكن إرسال إشعار إلى طلاب مدرسة أخرى إلا ضمن الإشعار الموجه إلى جميع الطلاب'
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_manager_notices() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_manager_notices ON public.norvo_documents;
CREATE TRIGGER norvo_documents_manager_notices
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_manager_notices();
