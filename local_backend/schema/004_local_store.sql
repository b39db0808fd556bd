-- Stores of the stand-in that are not documents: the branch structure, and the reset helper.
CREATE SCHEMA IF NOT EXISTS norvo_local;
REVOKE ALL ON SCHEMA norvo_local FROM PUBLIC;

CREATE TABLE IF NOT EXISTS norvo_local.dovrane_structure (
    id boolean PRIMARY KEY DEFAULT true CHECK (id),
    config jsonb NOT NULL,
    updated_at timestamptz NOT NULL DEFAULT now()
);

-- Whether the caller's users profile is the system administrator's (service_role counts as one);
-- 030_access.sql replaces it with the access rules' view of the caller.
CREATE OR REPLACE FUNCTION norvo_local.caller_is_super_admin() RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT auth.role() = 'service_role'
        OR EXISTS (
            SELECT 1 FROM public.norvo_documents d
            WHERE auth.uid() IS NOT NULL
              AND d.path = 'users/' || auth.uid()::text
              AND d.data ->> 'role' = 'superAdmin'
              AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb)
$$;
REVOKE ALL ON FUNCTION norvo_local.caller_is_super_admin() FROM PUBLIC;

-- Read by the administrator's structure screens and by a school manager's teacher import (which
-- branches it spans); it names the accounts bound to the branches' roles, so no one else reads it.
-- In plpgsql: the caller's view (norvo_access.caller, 030) is looked up when it runs.
CREATE OR REPLACE FUNCTION public.norvo_dovrane_structure_get() RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
BEGIN
    IF NOT (norvo_local.caller_is_super_admin() OR (who ->> 'uid' IS NOT NULL AND who ->> 'role' = 'manager')) THEN
        RAISE EXCEPTION 'هيكل الفروع متاح لمدير النظام ومديري المدارس فقط' USING ERRCODE = '42501';
    END IF;
    RETURN (SELECT s.config FROM norvo_local.dovrane_structure s WHERE s.id);
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_dovrane_structure_set(p_config jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    IF NOT norvo_local.caller_is_super_admin() THEN
        RAISE EXCEPTION 'تعديل هيكل الفروع متاح لمدير النظام فقط' USING ERRCODE = '42501';
    END IF;
    IF p_config IS NULL OR jsonb_typeof(p_config) <> 'object' THEN
        RAISE EXCEPTION 'بيانات هيكل الفروع غير صالحة' USING ERRCODE = '22023';
    END IF;
    INSERT INTO norvo_local.dovrane_structure AS s (id, config, updated_at)
    VALUES (true, p_config, now())
    ON CONFLICT (id) DO UPDATE SET config = EXCLUDED.config, updated_at = EXCLUDED.updated_at;
    RETURN p_config;
END
$$;

REVOKE ALL ON FUNCTION public.norvo_dovrane_structure_get() FROM PUBLIC, anon;
REVOKE ALL ON FUNCTION public.norvo_dovrane_structure_set(jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_dovrane_structure_get() TO authenticated, service_role;
GRANT EXECUTE ON FUNCTION public.norvo_dovrane_structure_set(jsonb) TO authenticated, service_role;

-- Empties every table of the stand-in's own schemas (test reset), whoever added them.
CREATE OR REPLACE FUNCTION norvo_local.truncate_all() RETURNS void
    LANGUAGE plpgsql SET search_path = ''
AS $$
DECLARE
    targets text;
BEGIN
    SELECT string_agg(format('%I.%I', n.nspname, c.relname), ', ')
    INTO targets
    FROM pg_class c
    JOIN pg_namespace n ON n.oid = c.relnamespace
    WHERE c.relkind IN ('r', 'p')
      AND n.nspname IN ('public', 'norvo_auth', 'norvo_local', 'auth', 'storage', 'norvo_money')
      AND NOT EXISTS (SELECT 1 FROM pg_depend dep
                      WHERE dep.classid = 'pg_class'::regclass AND dep.objid = c.oid AND dep.deptype = 'e');
    IF targets IS NOT NULL THEN
        EXECUTE 'TRUNCATE ' || targets || ' RESTART IDENTITY CASCADE';
    END IF;
    -- The shipped access rules stay; those that tests added go.
    IF to_regclass('norvo_access.rules') IS NOT NULL THEN
        DELETE FROM norvo_access.rules WHERE added_by_test;
    END IF;
END
$$;
REVOKE ALL ON FUNCTION norvo_local.truncate_all() FROM PUBLIC;
