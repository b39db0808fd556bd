-- The system administrator's back office: the usage card measures the database, and the users
-- screens set a new password on another account without knowing the old one. The rows below let
-- the administrator read and delete the school collections, as the reset once did page by page;
-- the reset now empties them through its procedures (142_school_deletion_and_reset.sql).

INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('attendance', 'read', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('attendance', 'delete', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('behavior_notes', 'read', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('behavior_notes', 'delete', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('lesson_plans', 'read', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('lesson_plans', 'delete', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('marks', 'read', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('marks', 'delete', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('notifications', 'read', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('notifications', 'delete', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('tuition_payments', 'read', '{}', 'admin', '{}', NULL, NULL, 'system reset'),
    ('tuition_payments', 'delete', '{}', 'admin', '{}', NULL, NULL, 'system reset');

-- A stored value as a 64-bit whole number (a JSON integer or a text of digits); 0 otherwise.
CREATE OR REPLACE FUNCTION norvo_local.whole_bytes(p_value jsonb) RETURNS bigint
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE
        WHEN jsonb_typeof(p_value) IN ('number', 'string') AND btrim(p_value #>> '{}') ~ '^[0-9]{1,18}$'
            THEN btrim(p_value #>> '{}')::bigint
        ELSE 0 END
$$;

-- The size of the database against the plan's quota (the system_settings document
-- database_usage), and counts of the live documents. The administrator only.
CREATE OR REPLACE FUNCTION public.norvo_system_usage() RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    quota jsonb;
    documents bigint;
    users bigint;
    students bigint;
    teachers bigint;
BEGIN
    IF NOT norvo_local.caller_is_super_admin() THEN
        RAISE EXCEPTION 'هذه العملية متاحة لمدير النظام فقط.' USING ERRCODE = '42501';
    END IF;
    SELECT d.data -> 'quotaBytes' INTO quota FROM public.norvo_documents d
    WHERE d.path = 'system_settings/database_usage'
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    SELECT count(*),
           count(*) FILTER (WHERE d.collection_path = 'users'),
           count(*) FILTER (WHERE d.collection_path = 'students'),
           count(*) FILTER (WHERE d.collection_path = 'users' AND btrim(coalesce(d.data ->> 'role', '')) = 'teacher')
      INTO documents, users, students, teachers
    FROM public.norvo_documents d
    WHERE coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    RETURN jsonb_build_object(
        'databaseBytes', pg_catalog.pg_database_size(pg_catalog.current_database()),
        'documentsBytes', pg_catalog.pg_total_relation_size('public.norvo_documents'::pg_catalog.regclass),
        'quotaBytes', norvo_local.whole_bytes(quota),
        'documentsCount', documents,
        'usersCount', users,
        'studentsCount', students,
        'teachersCount', teachers,
        'checkedAt', to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'));
END
$$;

-- A new password for the sign-in account of an e-mail, set by the system administrator without the
-- old one. The password is kept only as the auth table's bcrypt hash; no document is written. Another
-- administrator's account is refused: an administrator changes his own password himself.
CREATE OR REPLACE FUNCTION public.norvo_admin_set_password(p_email text, p_password text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    mail text := lower(btrim(coalesce(p_email, '')));
    password text := btrim(coalesce(p_password, ''));
    account uuid;
BEGIN
    IF NOT norvo_local.caller_is_super_admin() THEN
        RAISE EXCEPTION 'هذه العملية متاحة لمدير النظام فقط.' USING ERRCODE = '42501';
    END IF;
    IF length(password) < 6 THEN
        RAISE EXCEPTION 'كلمة المرور يجب ألا تقل عن 6 أحرف' USING ERRCODE = '22023';
    END IF;
    SELECT u.id INTO account FROM norvo_auth.users u WHERE u.email = mail;
    IF account IS NULL THEN
        RAISE EXCEPTION 'لا يوجد حساب دخول بهذا البريد' USING ERRCODE = '22023';
    END IF;
    IF EXISTS (SELECT 1 FROM public.norvo_documents d
               WHERE d.collection_path = 'users'
                 AND (d.document_id = account::text OR d.data ->> 'uid' = account::text
                      OR lower(btrim(coalesce(d.data ->> 'email', ''))) = mail)
                 AND btrim(coalesce(d.data ->> 'role', '')) = 'superAdmin') THEN
        RAISE EXCEPTION 'لا يمكن تغيير كلمة مرور حساب مدير النظام من هنا' USING ERRCODE = '42501';
    END IF;
    -- A password given to the account, not its own change: its forced change stays as it is.
    PERFORM set_config('norvo_access.password_given', 'on', true);
    UPDATE norvo_auth.users
    SET encrypted_password = extensions.crypt(password, extensions.gen_salt('bf', 8)), updated_at = now()
    WHERE id = account;
    PERFORM set_config('norvo_access.password_given', 'off', true);
END
$$;

REVOKE ALL ON FUNCTION norvo_local.whole_bytes(jsonb) FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_system_usage() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_admin_set_password(text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_system_usage() TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_admin_set_password(text, text) TO authenticated, service_role;
