-- The school manager's keeping of the teachers of its schools: a new teacher account, the import of
-- a teacher of the group's other schools, the transfer of a subject between two teachers with its
-- lesson rows and timetable lessons (their rows are in 062), the removal of a teacher from a school
-- and its restore, each kept in teacher_transfer_history. The rules table is emptied and refilled by
-- 030 at every start, so these rows are simply added.
--
-- The teachers of the group's other schools are read through the rows of 030 (name, schools and
-- activity of every account); a manager may not change the school list of an account of another
-- school, so the import goes through norvo_manager_import_teacher.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('users', 'read', '{manager}', 'school', '{schoolId,schoolIds,_assignments}',
     '{assignments,subjects,teacherLineageIds,archivedSchoolIds,updatedAt,_createdAt,_updatedAt}', NULL,
     'teachers screen: the links, lineage and removals of the teachers of own schools'),
    ('users', 'create', '{manager}', 'school', '{schoolIds}', NULL,
     '{uid,fullName,name,email,username,role,isActive,schoolIds,schoolNames,subjects,assignments,createdAt,updatedAt}',
     'a new teacher account linked to an own school'),
    ('users', 'update', '{manager}', 'school', '{schoolId,schoolIds,_assignments}', NULL,
     '{assignments,schoolIds,schoolNames,subjects,teacherLineageIds,archivedSchoolIds,updatedAt}',
     'subject transfer, removal from a school and restore'),

    ('teacher_transfer_history', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the transfers and removals of own schools'),
    ('teacher_transfer_history', 'create', '{manager}', 'school', '{schoolId}', NULL,
     '{schoolId,schoolName,action,status,oldTeacherId,oldTeacherName,newTeacherId,newTeacherName,assignments,subject,'
     'gradeName,sectionName,teacherIdentityIds,accountDisabled,performedBy,createdAt}',
     'a transfer or a removal'),
    ('teacher_transfer_history', 'update', '{manager}', 'school', '{schoolId}', NULL,
     '{status,restoredBy,restoredAt}', 'the restore of a removed teacher');

-- What the rows above cannot say: a manager makes only teacher accounts, and the teaching fields
-- (links, lineage, removals) it changes only on teachers' profiles, removals only for its own
-- schools. The general write guard of 030 runs beside this one.
CREATE OR REPLACE FUNCTION norvo_access.guard_teacher_staff_write() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    old_data jsonb;
    new_data jsonb;
    teaching constant text[] := ARRAY['assignments', 'subjects', 'teacherLineageIds', 'archivedSchoolIds'];
    changed text[];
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
    -- Taken only here: the data is copied, and the writes let through above may be large.
    new_data := coalesce(NEW.data, '{}'::jsonb);

    IF TG_OP = 'INSERT' THEN
        -- An upsert that meets a stored row is checked as the update it becomes.
        IF EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = NEW.path) THEN
            RETURN NEW;
        END IF;
        -- Other account kinds need a row of their own: this file's row makes teachers only.
        IF btrim(coalesce(new_data ->> 'role', '')) <> 'teacher' AND NOT EXISTS (
            SELECT 1 FROM norvo_access.rules r
            WHERE r.collection = 'users' AND r.operation = 'create'
              AND r.note IS DISTINCT FROM 'a new teacher account linked to an own school'
              AND (cardinality(r.roles) = 0 OR 'manager' = ANY (r.roles))
              AND norvo_access.in_scope(who, r.scope, r.scope_fields, NEW.document_id, new_data)) THEN
            RAISE EXCEPTION 'لا يمكن للمدير إنشاء إلا حسابات المدرسين' USING ERRCODE = '42501';
        END IF;
        RETURN NEW;
    END IF;

    old_data := coalesce(OLD.data, '{}'::jsonb);
    SELECT array_agg(k) INTO changed FROM unnest(teaching) k WHERE old_data -> k IS DISTINCT FROM new_data -> k;
    IF changed IS NULL THEN
        RETURN NEW;
    END IF;
    IF btrim(coalesce(old_data ->> 'role', '')) <> 'teacher' OR btrim(coalesce(new_data ->> 'role', '')) <> 'teacher' THEN
        RAISE EXCEPTION 'لا يمكن تغيير هذه الحقول إلا في حساب مدرس: %', array_to_string(changed, '، ')
            USING ERRCODE = '42501';
    END IF;
    IF 'archivedSchoolIds' = ANY (changed) AND EXISTS (
        SELECT 1 FROM (
            (SELECT btrim(e) AS s FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(new_data -> 'archivedSchoolIds') = 'array'
                                                                     THEN new_data -> 'archivedSchoolIds' ELSE '[]' END) e
             EXCEPT
             SELECT btrim(e) FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(old_data -> 'archivedSchoolIds') = 'array'
                                                                THEN old_data -> 'archivedSchoolIds' ELSE '[]' END) e)
            UNION
            (SELECT btrim(e) FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(old_data -> 'archivedSchoolIds') = 'array'
                                                               THEN old_data -> 'archivedSchoolIds' ELSE '[]' END) e
             EXCEPT
             SELECT btrim(e) FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(new_data -> 'archivedSchoolIds') = 'array'
                                                               THEN new_data -> 'archivedSchoolIds' ELSE '[]' END) e)
        ) moved WHERE NOT who -> 'schools' ? moved.s) THEN
        RAISE EXCEPTION 'لا تملك صلاحية حذف المدرس من مدرسة أخرى أو استعادته إليها' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_teacher_staff_write() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_teacher_staff_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_teacher_staff_guard
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_teacher_staff_write();

-- The investor of a school: its parentInvestorId, or its investorId when that is missing, trimmed.
CREATE OR REPLACE FUNCTION norvo_access.school_investor(p_school jsonb) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN p_school IS NULL THEN ''
                WHEN jsonb_typeof(p_school -> 'parentInvestorId') IS NOT NULL
                     AND jsonb_typeof(p_school -> 'parentInvestorId') <> 'null'
                    THEN btrim(p_school ->> 'parentInvestorId')
                ELSE btrim(coalesce(p_school ->> 'investorId', '')) END
$$;
REVOKE ALL ON FUNCTION norvo_access.school_investor(jsonb) FROM PUBLIC;

-- The trimmed school ids of the group's three branches in the stored branch structure.
CREATE OR REPLACE FUNCTION norvo_access.branch_school_ids() RETURNS text[]
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce(array_agg(DISTINCT id), '{}') FROM (
        SELECT btrim(s.config -> 'branchSchools' -> k ->> 'schoolId') AS id
        FROM norvo_local.dovrane_structure s, unnest(ARRAY['primaryBoys', 'secondaryBoys', 'secondaryGirls']) k
        WHERE s.id) b
    WHERE id IS NOT NULL AND id <> ''
$$;
REVOKE ALL ON FUNCTION norvo_access.branch_school_ids() FROM PUBLIC;

-- The schools a teacher can be imported from into the school: the other branches when it is one of
-- the branches, else the other schools of its investor.
CREATE OR REPLACE FUNCTION norvo_access.teacher_import_schools(p_school_id text) RETURNS text[]
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    branches text[] := norvo_access.branch_school_ids();
    investor text;
BEGIN
    IF p_school_id = ANY (branches) THEN
        RETURN array_remove(branches, p_school_id);
    END IF;
    SELECT norvo_access.school_investor(d.data) INTO investor
    FROM public.norvo_documents d WHERE d.path = 'schools/' || p_school_id;
    IF coalesce(investor, '') = '' THEN
        RETURN '{}';
    END IF;
    RETURN coalesce((SELECT array_agg(d.document_id ORDER BY d.document_id) FROM public.norvo_documents d
                     WHERE d.collection_path = 'schools' AND d.document_id <> p_school_id
                       AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
                       AND norvo_access.school_investor(d.data) = investor), '{}');
END
$$;
REVOKE ALL ON FUNCTION norvo_access.teacher_import_schools(text) FROM PUBLIC;

-- The active manager of the school behind the caller, or a refusal.
CREATE OR REPLACE FUNCTION norvo_access.require_school_manager(p_school_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
BEGIN
    IF who ->> 'uid' IS NULL OR who ->> 'role' IS DISTINCT FROM 'manager' THEN
        RAISE EXCEPTION 'هذه العملية متاحة لمدير المدرسة فقط' USING ERRCODE = '42501';
    END IF;
    IF coalesce(btrim(p_school_id), '') = '' OR NOT who -> 'schools' ? btrim(p_school_id) THEN
        RAISE EXCEPTION 'هذه المدرسة ليست من مدارسك' USING ERRCODE = '42501';
    END IF;
    RETURN who;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.require_school_manager(text) FROM PUBLIC;

-- The school's investor and the other schools of that investor, for the import of a teacher.
CREATE OR REPLACE FUNCTION public.norvo_manager_investor_schools(p_school_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    investor text;
BEGIN
    PERFORM norvo_access.require_school_manager(p_school_id);
    SELECT norvo_access.school_investor(d.data) INTO investor
    FROM public.norvo_documents d
    WHERE d.path = 'schools/' || btrim(p_school_id) AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    investor := coalesce(investor, '');
    RETURN jsonb_build_object(
        'investorId', investor,
        'schoolIds', CASE WHEN investor = '' THEN '[]'::jsonb ELSE coalesce((
            SELECT jsonb_agg(d.document_id ORDER BY d.document_id) FROM public.norvo_documents d
            WHERE d.collection_path = 'schools' AND d.document_id <> btrim(p_school_id)
              AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
              AND norvo_access.school_investor(d.data) = investor), '[]'::jsonb) END);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_manager_investor_schools(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_manager_investor_schools(text) TO authenticated, service_role;

-- Links an active teacher of the group's other schools to the caller's school: the school id and
-- name appended to its lists (once), the account active. A teacher already listed in the school,
-- also one removed from it, is refused: it comes back only through the restore.
CREATE OR REPLACE FUNCTION public.norvo_manager_import_teacher(p_school_id text, p_school_name text,
                                                               p_teacher_id text) RETURNS jsonb
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    school text := btrim(coalesce(p_school_id, ''));
    teacher jsonb;
    ids jsonb;
    names jsonb;
BEGIN
    PERFORM norvo_access.require_school_manager(school);
    SELECT d.data INTO teacher FROM public.norvo_documents d
    WHERE d.path = 'users/' || coalesce(p_teacher_id, '') FOR UPDATE;
    IF teacher IS NULL OR btrim(coalesce(teacher ->> 'role', '')) <> 'teacher'
       OR coalesce(teacher -> '_deleted', 'false'::jsonb) = 'true'::jsonb
       OR lower(coalesce(teacher ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'المدرس غير موجود أو غير فعال' USING ERRCODE = '22023';
    END IF;
    ids := CASE WHEN jsonb_typeof(teacher -> 'schoolIds') = 'array' THEN teacher -> 'schoolIds' ELSE '[]' END;
    names := CASE WHEN jsonb_typeof(teacher -> 'schoolNames') = 'array' THEN teacher -> 'schoolNames' ELSE '[]' END;
    IF ids ? p_school_id THEN
        RAISE EXCEPTION 'المدرس مرتبط بهذه المدرسة مسبقاً' USING ERRCODE = '23505';
    END IF;
    IF NOT EXISTS (SELECT 1 FROM jsonb_array_elements_text(ids) e
                   WHERE btrim(e) <> '' AND e = ANY (norvo_access.teacher_import_schools(school))) THEN
        RAISE EXCEPTION 'المدرس ليس من مدارس الاستيراد لهذه المدرسة' USING ERRCODE = '42501';
    END IF;
    -- The lists as the client reads them: blank elements dropped, each kept once, in order.
    SELECT coalesce(jsonb_agg(v ORDER BY first_at), '[]') INTO ids FROM (
        SELECT v, min(n) AS first_at FROM jsonb_array_elements_text(ids || to_jsonb(p_school_id)) WITH ORDINALITY x(v, n)
        WHERE btrim(v) <> '' GROUP BY v) u;
    SELECT coalesce(jsonb_agg(v ORDER BY first_at), '[]') INTO names FROM (
        SELECT v, min(n) AS first_at FROM jsonb_array_elements_text(names || to_jsonb(coalesce(p_school_name, '')))
            WITH ORDINALITY x(v, n)
        WHERE btrim(v) <> '' GROUP BY v) u;
    PERFORM norvo_access.trusted_store('users', p_teacher_id, teacher || jsonb_build_object(
        'schoolIds', ids, 'schoolNames', names, 'isActive', true,
        'updatedAt', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')));
    RETURN jsonb_build_object('teacherId', p_teacher_id);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_manager_import_teacher(text, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_manager_import_teacher(text, text, text) TO authenticated, service_role;
