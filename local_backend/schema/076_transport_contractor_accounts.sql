-- The school manager's contractors screen: it watches the contractor records of its schools and
-- makes new contractors itself, writing the contractor record and then the new account's users
-- profile (role "contractor"). Renames, deletions and transfers go through
-- norvo_manage_transport_contractor (072). The rules table is emptied and refilled by 030 at every
-- start, so these rows are simply added.
--
-- 030's write guard checks the profile (new only, the manager's schools, the account's own e-mail);
-- the guard below keeps the row for it from serving any other kind of account, and holds a new
-- contractor record to the manager's schools and to a sign-in account of its e-mail.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('users', 'create', '{manager}', 'school', '{schoolId,schoolIds}', NULL,
     '{uid,fullName,name,username,email,role,schoolId,schoolName,schoolIds,schoolNames,contractorId,isActive,'
     'mustChangePassword,createdAt,updatedAt}',
     'a new contractor account of an own school'),

    ('transport_contractors', 'read', '{manager}', 'school', '{schoolId,schoolIds}', NULL, NULL,
     'contractors screen: the contractors of own schools'),
    ('transport_contractors', 'create', '{manager}', 'school', '{schoolId,schoolIds}', NULL,
     '{contractorId,uid,schoolId,schoolName,schoolIds,schoolNames,fullName,username,email,isActive,createdAt,updatedAt}',
     'a new contractor of an own school');

-- Older contractor records may still hold a password: it never leaves the server.
INSERT INTO norvo_access.secret_fields (collection, field, reader_roles) VALUES
    ('transport_contractors', 'password', '{}')
ON CONFLICT (collection, field) DO NOTHING;

CREATE OR REPLACE FUNCTION norvo_access.guard_transport_contractor_write() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    new_data jsonb;
    schools text[];
    written text[];
    other_rows boolean;
    unlimited boolean;
    allowed text[];
BEGIN
    IF TG_OP <> 'INSERT' OR current_setting('role') NOT IN ('anon', 'authenticated')
       OR NEW.collection_path NOT IN ('users', 'transport_contractors')
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    IF coalesce((who ->> 'service')::boolean, false) OR coalesce((who ->> 'admin')::boolean, false)
       OR who ->> 'role' IS DISTINCT FROM 'manager' OR NEW.document_id = who ->> 'uid' THEN
        RETURN NEW;
    END IF;
    -- An upsert that meets a stored row is checked as the update it becomes; a manager has no
    -- update row for contractor records, and 030 checks the profiles.
    IF EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = NEW.path) THEN
        RETURN NEW;
    END IF;
    -- Taken only here: the data is copied, and the writes let through above may be large.
    new_data := coalesce(NEW.data, '{}'::jsonb);

    IF NEW.collection_path = 'transport_contractors' THEN
        schools := norvo_transport.schools_of(new_data);
        IF cardinality(schools) = 0 OR EXISTS (SELECT 1 FROM unnest(schools) s WHERE NOT who -> 'schools' ? s)
           OR EXISTS (SELECT 1 FROM jsonb_array_elements(
                   CASE WHEN jsonb_typeof(new_data -> 'schoolIds') = 'array' THEN new_data -> 'schoolIds' ELSE '[]' END) e
               WHERE jsonb_typeof(e) <> 'string') THEN
            RAISE EXCEPTION 'لا يمكنك إنشاء متعهد لمدرسة ليست ضمن مدارسك' USING ERRCODE = '42501';
        END IF;
        IF NOT EXISTS (SELECT 1 FROM norvo_auth.users u
                       WHERE u.id::text = norvo_transport.text_of(new_data, 'uid')
                         AND u.email = lower(norvo_transport.text_of(new_data, 'email'))) THEN
            RAISE EXCEPTION 'حساب الدخول لا يطابق بيانات المتعهد' USING ERRCODE = '42501';
        END IF;
        RETURN NEW;
    END IF;

    -- users: the contractor row above makes contractors only; any other new account must be let
    -- through by the other rows alone.
    IF btrim(coalesce(new_data ->> 'role', '')) = 'contractor' THEN
        RETURN NEW;
    END IF;
    SELECT array_agg(k) INTO written FROM jsonb_object_keys(new_data) k
    WHERE k NOT IN ('_createdAt', '_updatedAt', '_documentId', '_path');
    SELECT bool_or(true), bool_or(r.changes IS NULL), array_agg(DISTINCT f) FILTER (WHERE f IS NOT NULL)
    INTO other_rows, unlimited, allowed
    FROM norvo_access.rules r
    LEFT JOIN LATERAL unnest(r.changes) f ON true
    WHERE r.collection = 'users' AND r.operation = 'create'
      AND r.note IS DISTINCT FROM 'a new contractor account of an own school'
      AND (cardinality(r.roles) = 0 OR 'manager' = ANY (r.roles))
      AND norvo_access.in_scope(who, r.scope, r.scope_fields, NEW.document_id, new_data);
    -- 066 lets other kinds than teachers through on any row but its teacher row: this one is not
    -- such a row.
    IF btrim(coalesce(new_data ->> 'role', '')) <> 'teacher' AND NOT EXISTS (
        SELECT 1 FROM norvo_access.rules r
        WHERE r.collection = 'users' AND r.operation = 'create'
          AND r.note NOT IN ('a new contractor account of an own school', 'a new teacher account linked to an own school')
          AND (cardinality(r.roles) = 0 OR 'manager' = ANY (r.roles))
          AND norvo_access.in_scope(who, r.scope, r.scope_fields, NEW.document_id, new_data)) THEN
        other_rows := false;
    END IF;
    IF NOT coalesce(other_rows, false)
       OR (NOT coalesce(unlimited, false) AND NOT coalesce(written, '{}') <@ coalesce(allowed, '{}')) THEN
        RAISE EXCEPTION 'لا تملك صلاحية إنشاء هذا الحساب' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.guard_transport_contractor_write() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_documents_transport_contractor_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_transport_contractor_guard
    BEFORE INSERT ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_access.guard_transport_contractor_write();
