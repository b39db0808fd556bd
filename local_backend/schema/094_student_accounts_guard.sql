-- What the student sign-in rows of 093 cannot say: a users row a manager creates under its student
-- row is a student's sign-in row, made for a student of one of the manager's schools and for the
-- sign-in account it names; and its users update row changes students' rows only. The general
-- write guard of 030 and the guards of 066 and 076 run beside this one.
CREATE OR REPLACE FUNCTION norvo_access.guard_student_account_write() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    -- The build's student sign-in domain (the accounts a school manager creates).
    student_domain constant text := 'students.dovrane.school';
    student_create_note constant text := 'a new student sign-in account of an own school';
    student_update_note constant text := 'student sign-in accounts following approval, hiding, renaming and moves';
    who jsonb;
    old_data jsonb;
    new_data jsonb;
    student jsonb;
    school text;
    changed text[];
    written text[];
    allowed text[];
    unlimited boolean;
BEGIN
    IF current_setting('role') NOT IN ('anon', 'authenticated') OR NEW.collection_path <> 'users'
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF coalesce((who ->> 'service')::boolean, false) OR coalesce((who ->> 'admin')::boolean, false)
       OR who ->> 'role' IS DISTINCT FROM 'manager' OR NEW.document_id = who ->> 'uid' THEN
        RETURN NEW;
    END IF;
    new_data := coalesce(NEW.data, '{}'::jsonb);

    IF TG_OP = 'INSERT' THEN
        -- An upsert that meets a stored row is checked as the update it becomes.
        IF EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = NEW.path) THEN
            RETURN NEW;
        END IF;
        -- Other kinds of account that another row lets a manager make are that row's guard's.
        IF btrim(coalesce(new_data ->> 'role', '')) <> 'student' AND EXISTS (
            SELECT 1 FROM norvo_access.rules r
            WHERE r.collection = 'users' AND r.operation = 'create'
              AND r.note IS DISTINCT FROM student_create_note
              AND (cardinality(r.roles) = 0 OR 'manager' = ANY (r.roles))
              AND norvo_access.in_scope(who, r.scope, r.scope_fields, NEW.document_id, new_data)) THEN
            RETURN NEW;
        END IF;
        IF new_data -> 'role' IS DISTINCT FROM '"student"'::jsonb THEN
            RAISE EXCEPTION 'يمكن للمدير إنشاء حسابات دخول الطلاب فقط' USING ERRCODE = '42501';
        END IF;
        -- A student's row that a row of its own lets through (not the teacher and contractor rows,
        -- which make only their own kinds) is that row's.
        SELECT array_agg(k) INTO written FROM jsonb_object_keys(new_data) k
        WHERE k NOT IN ('_createdAt', '_updatedAt', '_documentId', '_path');
        IF EXISTS (
            SELECT 1 FROM norvo_access.rules r
            WHERE r.collection = 'users' AND r.operation = 'create'
              AND r.note NOT IN (student_create_note, 'a new teacher account linked to an own school',
                                 'a new contractor account of an own school')
              AND (cardinality(r.roles) = 0 OR 'manager' = ANY (r.roles))
              AND (r.changes IS NULL OR coalesce(written, '{}') <@ r.changes)
              AND norvo_access.in_scope(who, r.scope, r.scope_fields, NEW.document_id, new_data)) THEN
            RETURN NEW;
        END IF;
        SELECT d.data INTO student FROM public.norvo_documents d
        WHERE jsonb_typeof(new_data -> 'studentId') = 'string'
          AND d.path = 'students/' || btrim(new_data ->> 'studentId')
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
        school := CASE WHEN jsonb_typeof(student -> 'schoolId') = 'string' THEN btrim(student ->> 'schoolId') END;
        IF school IS NULL OR school = '' OR NOT who -> 'schools' ? school
           OR jsonb_typeof(new_data -> 'schoolId') IS DISTINCT FROM 'string'
           OR btrim(new_data ->> 'schoolId') <> school THEN
            RAISE EXCEPTION 'حساب الدخول يجب أن يكون لطالب من مدارسك وبمدرسته نفسها' USING ERRCODE = '42501';
        END IF;
        IF new_data -> 'uid' IS DISTINCT FROM to_jsonb(NEW.document_id) OR NOT EXISTS (
            SELECT 1 FROM norvo_auth.users u
            WHERE u.id::text = NEW.document_id
              AND jsonb_typeof(new_data -> 'email') = 'string'
              AND u.email = new_data ->> 'email'
              AND split_part(u.email, '@', 2) = student_domain) THEN
            RAISE EXCEPTION 'حساب الدخول لا يطابق بيانات الطالب' USING ERRCODE = '42501';
        END IF;
        RETURN NEW;
    END IF;

    -- An update: whatever the other update rows let change goes through here; the rest is the
    -- student row's, and only on a student's account.
    old_data := coalesce(OLD.data, '{}'::jsonb);
    IF btrim(coalesce(old_data ->> 'role', '')) = 'student' THEN
        RETURN NEW;
    END IF;
    SELECT array_agg(k) INTO changed FROM (
        SELECT k FROM (SELECT jsonb_object_keys(old_data) UNION SELECT jsonb_object_keys(new_data)) n(k)
        WHERE old_data -> k IS DISTINCT FROM new_data -> k
          AND k NOT IN ('_createdAt', '_updatedAt', '_documentId', '_path')) c;
    IF changed IS NULL THEN
        RETURN NEW;
    END IF;
    SELECT bool_or(r.changes IS NULL), array_agg(DISTINCT f) FILTER (WHERE f IS NOT NULL)
    INTO unlimited, allowed
    FROM norvo_access.rules r
    LEFT JOIN LATERAL unnest(r.changes) f ON true
    WHERE r.collection = 'users' AND r.operation = 'update'
      AND r.note IS DISTINCT FROM student_update_note
      AND (cardinality(r.roles) = 0 OR 'manager' = ANY (r.roles))
      AND norvo_access.in_scope(who, r.scope, r.scope_fields, OLD.document_id, old_data);
    IF NOT coalesce(unlimited, false) AND NOT changed <@ coalesce(allowed, '{}') THEN
        RAISE EXCEPTION 'لا يمكن للمدير تغيير هذه الحقول إلا في حساب طالب: %',
            array_to_string(ARRAY(SELECT unnest(changed) EXCEPT SELECT unnest(coalesce(allowed, '{}'))), '، ')
            USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_student_account_write() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_student_account_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_student_account_guard
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_student_account_write();
