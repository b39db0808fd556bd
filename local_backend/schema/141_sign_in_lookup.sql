-- What the sign-in needs of the users collection, without listing it to anyone:
--   * norvo_sign_in_email_v1: the e-mail a user name signs in with, for the public key too. It
--     answers NULL for an unknown name and for a record without an e-mail of its own alike (the
--     client then signs in with the name at its synthetic domain), so an unknown name fails at the
--     password check exactly as a wrong password does; the server counts its calls with the
--     sign-ins of the address.
--   * norvo_sign_in_record_v1: the signed-in caller's own users record (the one under its user id,
--     else the oldest naming its uid, else the oldest of its sign-in e-mail under another id), which
--     the sign-in checks and copies under the user id.
--   * norvo_username_taken_v1: whether a user name (or a sign-in e-mail) is held by any account
--     other than one, for the accounts' provisioners only: an administrator, a manager, an accounts
--     department and a transport contractor, which choose free names for the accounts they make.

CREATE OR REPLACE FUNCTION public.norvo_sign_in_email_v1(p_username text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    key text := lower(btrim(coalesce(p_username, '')));
    found text;
BEGIN
    IF key = '' THEN
        RETURN NULL;
    END IF;
    -- As the client's look-up went: an e-mail by its record, then the record of the user name.
    IF position('@' in key) > 0 AND EXISTS (
        SELECT 1 FROM public.norvo_documents d
        WHERE d.collection_path = 'users' AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('email', key)) THEN
        RETURN key;
    END IF;
    SELECT lower(btrim(d.data ->> 'email')) INTO found FROM public.norvo_documents d
    WHERE d.collection_path = 'users' AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('username', key)
    ORDER BY d.path LIMIT 1;
    RETURN CASE WHEN position('@' in coalesce(found, '')) > 0 THEN found END;
END
$$;
REVOKE ALL ON FUNCTION public.norvo_sign_in_email_v1(text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.norvo_sign_in_email_v1(text) TO anon, authenticated, service_role;

CREATE OR REPLACE FUNCTION public.norvo_sign_in_record_v1() RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    doc_id text;
    rec jsonb;
    secret text;
BEGIN
    IF uid IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    SELECT d.document_id, d.data INTO doc_id, rec FROM public.norvo_documents d
    WHERE d.path = 'users/' || uid AND jsonb_typeof(d.data) = 'object';
    -- A removed profile is no record at all: no older record under another id stands in for it.
    IF rec -> '_deleted' = 'true'::jsonb THEN
        RETURN NULL;
    END IF;
    IF rec IS NULL THEN
        SELECT d.document_id, d.data INTO doc_id, rec FROM public.norvo_documents d
        WHERE d.collection_path = 'users' AND jsonb_typeof(d.data) = 'object'
          AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', uid)
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
        ORDER BY d.created_at LIMIT 1;
    END IF;
    IF rec IS NULL THEN
        SELECT d.document_id, d.data INTO doc_id, rec FROM public.norvo_documents d
        WHERE d.collection_path = 'users' AND jsonb_typeof(d.data) = 'object'
          AND norvo_access.record_of_email(d.data, who ->> 'email')
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
        ORDER BY (lower(btrim(d.data ->> 'email')) = who ->> 'email') DESC, d.created_at LIMIT 1;
    END IF;
    IF rec IS NULL THEN
        RETURN NULL;
    END IF;
    -- The secrets of a record under another id stay with it (the profile guard copies them).
    FOR secret IN SELECT s.field FROM norvo_access.secret_fields s WHERE s.collection = 'users' LOOP
        IF rec ? secret AND NOT norvo_access.reads_secret(who, 'users', secret, doc_id, rec) THEN
            rec := rec - secret;
        END IF;
    END LOOP;
    RETURN rec || jsonb_build_object('_docId', doc_id);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_sign_in_record_v1() FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.norvo_sign_in_record_v1() TO authenticated, service_role;

CREATE OR REPLACE FUNCTION public.norvo_username_taken_v1(p_username text, p_account_id text DEFAULT NULL)
    RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    key text := lower(btrim(coalesce(p_username, '')));
BEGIN
    IF who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    IF NOT coalesce((who ->> 'admin')::boolean, false)
       AND coalesce(who ->> 'role', '') NOT IN ('manager', 'investor', 'contractor') THEN
        RAISE EXCEPTION 'لا تملك صلاحية إنشاء الحسابات' USING ERRCODE = '42501';
    END IF;
    IF key = '' THEN
        RETURN false;
    END IF;
    RETURN EXISTS (SELECT 1 FROM public.norvo_documents d
                   WHERE d.collection_path = 'users'
                     AND (d.data OPERATOR(norvo_access.@>) jsonb_build_object('username', key)
                          OR d.data OPERATOR(norvo_access.@>) jsonb_build_object('email', key))
                     AND d.document_id IS DISTINCT FROM nullif(btrim(coalesce(p_account_id, '')), ''));
END
$$;
REVOKE ALL ON FUNCTION public.norvo_username_taken_v1(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.norvo_username_taken_v1(text, text) TO authenticated, service_role;
