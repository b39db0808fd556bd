-- Pending students: the accounts department registers new students of its schools, corrects
-- them, removes a pending one and brings back one a manager deleted; the students' sign-in
-- accounts follow those changes. The rules table is emptied and refilled by 030 at every start,
-- so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('students', 'create', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'a new student of one of own schools, handed to the manager'),
    ('students', 'delete', '{investor}', 'school', '{schoolId}', NULL, NULL,
     'a pending student of one of own schools removed'),
    -- Sign-in accounts of own schools' students: found by the student they name; after a removal
    -- they name none and keep their school.
    ('users', 'read', '{investor}', 'school', '{_student,schoolId}',
     '{uid,role,fullName,name,username,schoolId,gradeId,gradeName,sectionId,sectionName,isActive,studentId,pendingStudentDeleted,studentSoftDeleted,registrationStatus,updatedAt,_deleted}',
     NULL, 'sign-in accounts of own schools'' students'),
    ('users', 'update', '{investor}', 'school', '{_student,schoolId}', NULL,
     '{fullName,name,gradeName,isActive,studentId,pendingStudentDeleted,studentSoftDeleted,sectionId,updatedAt}',
     'sign-in accounts following a pending student''s edit, removal or restore'),
    -- Deciding whether a pending student still holds money: its payments and refunds wherever they
    -- were recorded.
    ('tuition_payments', 'read', '{investor}', 'school', '{_student}', NULL, NULL,
     'payments of own schools'' students'),
    ('tuition_payment_refunds', 'read', '{investor}', 'school', '{schoolId,_student}', NULL, NULL,
     'refunds of own schools'' students');

-- The rows above reach every account of a school; of those the accounts department changes only
-- its students' sign-in accounts (the write guard lets it switch their activity alone).
CREATE OR REPLACE FUNCTION norvo_access.guard_investor_accounts() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated') OR NEW.collection_path <> 'users'
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF who ->> 'role' IS DISTINCT FROM 'investor' OR coalesce((who ->> 'service')::boolean, false)
       OR NEW.document_id = who ->> 'uid' THEN
        RETURN NEW;
    END IF;
    IF norvo_access.profile_value(coalesce(OLD.data, '{}'::jsonb), 'role') <> 'student' THEN
        RAISE EXCEPTION 'لا تملك صلاحية تعديل هذا الحساب' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_investor_accounts() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_investor_accounts ON public.norvo_documents;
CREATE TRIGGER norvo_documents_investor_accounts
    BEFORE UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_investor_accounts();
