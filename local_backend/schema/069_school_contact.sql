-- The school's contact block (three phones and a location), kept by the school's manager through
-- norvo_manager_update_school_contact; and the manager's read of the schools that name its e-mail,
-- for a manager profile without school ids. The rules table is emptied and refilled by 030 at
-- every start, so these rows are simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('schools', 'read', '{manager}', 'own', '{_managerEmail}', NULL, NULL,
     'manager home: the schools naming the manager''s sign-in e-mail');

-- Who may change the block: the system administrator, or a manager of the school: by the school ids
-- of its profile, or, only when it has none, by the school's managerEmail. NULL when allowed, else
-- the refusal's text.
CREATE OR REPLACE FUNCTION norvo_access.school_contact_refusal(p_who jsonb, p_profile jsonb, p_school jsonb,
                                                               p_school_id text) RETURNS text
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    ids text[];
    manager_email text;
BEGIN
    IF coalesce((p_who ->> 'admin')::boolean, false) THEN
        RETURN NULL;
    END IF;
    IF coalesce(p_who ->> 'role', '') <> 'manager' THEN
        RETURN 'تعديل بيانات التواصل متاح لمدير المدرسة فقط';
    END IF;
    -- The school ids as the manager's home reads them: each entry as text, empty ones dropped.
    SELECT coalesce(array_agg(e), '{}') INTO ids
    FROM jsonb_array_elements_text(CASE WHEN jsonb_typeof(p_profile -> 'schoolIds') = 'array'
                                        THEN p_profile -> 'schoolIds' ELSE '[]'::jsonb END) e
    WHERE e <> '';
    IF cardinality(ids) > 0 THEN
        IF p_school_id = ANY (ids) THEN
            RETURN NULL;
        END IF;
    ELSE
        manager_email := lower(btrim(coalesce(nullif(btrim(coalesce(p_who ->> 'email', '')), ''),
                                              p_profile ->> 'email', '')));
        IF manager_email <> '' AND lower(btrim(coalesce(p_school ->> 'managerEmail', ''), E' \t\r\n')) = manager_email THEN
            RETURN NULL;
        END IF;
    END IF;
    RETURN 'لا تملك صلاحية تعديل بيانات التواصل لهذه المدرسة';
END
$$;
REVOKE ALL ON FUNCTION norvo_access.school_contact_refusal(jsonb, jsonb, jsonb, text) FROM PUBLIC;

-- A phone as stored: digits and plus signs only, empty or with 10 digits at least.
CREATE OR REPLACE FUNCTION norvo_access.school_contact_phone_ok(p_phone text) RETURNS boolean
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT p_phone IS NOT NULL AND length(p_phone) <= 32 AND p_phone ~ '^[0-9+]*$'
       AND (p_phone = '' OR length(regexp_replace(p_phone, '[^0-9]', '', 'g')) >= 10)
$$;
REVOKE ALL ON FUNCTION norvo_access.school_contact_phone_ok(text) FROM PUBLIC;

CREATE OR REPLACE FUNCTION public.norvo_manager_update_school_contact(
    p_school_id text, p_accounts_registration_phone text, p_transport_complaints_phone text,
    p_inquiries_phone text, p_location text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := who ->> 'uid';
    profile jsonb;
    school jsonb;
    refusal text;
    location text := btrim(coalesce(p_location, ''));
BEGIN
    IF uid IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً لحفظ بيانات التواصل' USING ERRCODE = '42501';
    END IF;
    -- The profile of the user id, else the oldest naming it as uid (as the caller's lookup reads it).
    SELECT d.data INTO profile FROM public.norvo_documents d
    WHERE d.collection_path = 'users' AND (d.document_id = uid OR d.data ->> 'uid' = uid)
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
    ORDER BY (d.document_id = uid) DESC, d.created_at
    LIMIT 1;
    IF profile IS NULL THEN
        RAISE EXCEPTION 'تعذر تحديد صلاحية الحساب الحالي' USING ERRCODE = '42501';
    END IF;
    IF lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه تعديل بيانات التواصل' USING ERRCODE = '42501';
    END IF;
    IF p_school_id IS NULL OR btrim(p_school_id) = '' THEN
        RAISE EXCEPTION 'معرف المدرسة مطلوب' USING ERRCODE = '22023';
    END IF;

    SELECT d.data INTO school FROM public.norvo_documents d
    WHERE d.path = 'schools/' || p_school_id
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
    FOR UPDATE;

    refusal := norvo_access.school_contact_refusal(who, profile, coalesce(school, '{}'::jsonb), p_school_id);
    IF refusal IS NOT NULL THEN
        RAISE EXCEPTION '%', refusal USING ERRCODE = '42501';
    END IF;
    IF school IS NULL OR jsonb_typeof(school) <> 'object' THEN
        RAISE EXCEPTION 'لم يتم العثور على المدرسة' USING ERRCODE = '22023';
    END IF;

    IF NOT norvo_access.school_contact_phone_ok(p_accounts_registration_phone)
       OR NOT norvo_access.school_contact_phone_ok(p_transport_complaints_phone)
       OR NOT norvo_access.school_contact_phone_ok(p_inquiries_phone) THEN
        RAISE EXCEPTION 'تأكد من أرقام الهاتف؛ الرقم المكتوب قصير جداً' USING ERRCODE = '22023';
    END IF;
    IF length(location) > 500 THEN
        RAISE EXCEPTION 'نص الموقع طويل جداً' USING ERRCODE = '22023';
    END IF;

    PERFORM norvo_access.trusted_store('schools', p_school_id, school || jsonb_build_object(
        'dovraneAccountsRegistrationPhone', p_accounts_registration_phone,
        'dovraneTransportComplaintsPhone', p_transport_complaints_phone,
        'dovraneInquiriesPhone', p_inquiries_phone,
        'location', location));
    RETURN jsonb_build_object('ok', true);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_manager_update_school_contact(text, text, text, text, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_manager_update_school_contact(text, text, text, text, text)
    TO authenticated, service_role;
