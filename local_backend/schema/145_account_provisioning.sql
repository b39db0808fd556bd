-- What only the password change and the account's provisioners decide about a sign-in account.

-- The forced password change ends with the change itself: a password that its own account sets
-- (the auth service's user update) clears mustChangePassword on the account's profile, which no
-- plain write of the account may do. A password the administrator sets for another account is
-- a new given password and leaves the flag as it is.
CREATE OR REPLACE FUNCTION norvo_access.own_password_changed() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    IF NEW.encrypted_password IS NOT DISTINCT FROM OLD.encrypted_password
       OR current_setting('norvo_access.password_given', true) = 'on' THEN
        RETURN NULL;
    END IF;
    PERFORM set_config('norvo_access.trusted_write', 'on', true);
    UPDATE public.norvo_documents d
    SET data = d.data || '{"mustChangePassword": false}'::jsonb, updated_at = now()
    WHERE d.collection_path = 'users'
      AND (d.document_id = NEW.id::text OR d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', NEW.id::text))
      AND lower(coalesce(d.data ->> 'mustChangePassword', 'false')) = 'true';
    PERFORM set_config('norvo_access.trusted_write', 'off', true);
    RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.own_password_changed() FROM PUBLIC;

DROP TRIGGER IF EXISTS norvo_auth_users_password_changed ON norvo_auth.users;
CREATE TRIGGER norvo_auth_users_password_changed
    AFTER UPDATE OF encrypted_password ON norvo_auth.users
    FOR EACH ROW EXECUTE FUNCTION norvo_access.own_password_changed();

-- A sign-in account that no users record names (its id, its uid, or its e-mail) belongs to
-- nobody: an account screen closed between the sign-in account and its profile, or a stranger's
-- own sign-up. A provisioner making an account of that e-mail removes it and signs up afresh
-- with the password it chose. Removing rather than taking it over keeps the tokens issued to it
-- worthless: they name an account that no longer exists. Answers whether one was removed;
-- refuses an account that a record names.
CREATE OR REPLACE FUNCTION public.norvo_remove_unprofiled_account_v1(p_email text) RETURNS boolean
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    mail text := lower(btrim(coalesce(p_email, '')));
    account uuid;
BEGIN
    IF who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    IF NOT coalesce((who ->> 'admin')::boolean, false)
       AND coalesce(who ->> 'role', '') NOT IN ('manager', 'investor', 'contractor') THEN
        RAISE EXCEPTION 'لا تملك صلاحية إنشاء الحسابات' USING ERRCODE = '42501';
    END IF;
    IF mail = '' OR EXISTS (SELECT 1 FROM norvo_access.administrator_emails a WHERE a.email = mail) THEN
        RAISE EXCEPTION 'هذا البريد مستخدم لحساب آخر' USING ERRCODE = '42501';
    END IF;
    SELECT u.id INTO account FROM norvo_auth.users u WHERE u.email = mail FOR UPDATE;
    IF account IS NULL THEN
        RETURN false;
    END IF;
    IF EXISTS (SELECT 1 FROM public.norvo_documents d
               WHERE d.collection_path = 'users'
                 AND (d.document_id = account::text
                      OR d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', account::text)
                      OR norvo_access.record_of_email(d.data, mail))) THEN
        RAISE EXCEPTION 'هذا البريد مستخدم لحساب آخر' USING ERRCODE = '42501';
    END IF;
    DELETE FROM norvo_auth.users WHERE id = account;
    RETURN true;
END
$$;
REVOKE ALL ON FUNCTION public.norvo_remove_unprofiled_account_v1(text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_remove_unprofiled_account_v1(text) TO authenticated, service_role;
