-- A student's payment history, payment reminders and the student sign-in account made from the
-- accounts card. The rules table is emptied and refilled by 030 at every start, so these rows are
-- simply added.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('tuition_payment_refunds', 'read', '{investor}', 'school', '{schoolId,_student}', NULL, NULL,
     'payment history: the refunds of own schools'' students'),
    ('tuition_payment_deletions', 'read', '{investor}', 'school', '{schoolId,_student}', NULL, NULL,
     'payment history: the deleted payments of own schools'' students'),
    ('notifications', 'create', '{investor}', 'school_student', '{schoolId}', NULL, NULL,
     'payment reminders to students of own schools'),
    -- The document store adds a record as an upsert, which the database lets through only for a
    -- row its writer may also see: this row shows no field of it.
    ('notifications', 'read', '{investor}', 'school', '{schoolId}', '{}', NULL,
     'rows only: the upsert that adds a reminder'),
    ('users', 'read', '{investor}', 'school', '{schoolId}', '{uid,userUid,studentId}', NULL,
     'the push target of a student''s sign-in account');

-- The users row of a student account that the accounts department made from a student's card.
-- The write guard lets no one but the administrator and a school manager set a role, so the row
-- comes through here: the caller is an active accounts department (or the administrator), the
-- student is one of its schools', the row is a student's sign-in row of exactly that student and of
-- the sign-in account it names (its e-mail, user name and password), and no other account is
-- replaced by it.
CREATE OR REPLACE FUNCTION public.norvo_store_student_account_v1(p_uid text, p_data jsonb)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    uid text := lower(btrim(coalesce(p_uid, '')));
    allowed constant text[] := ARRAY['uid', 'role', 'fullName', 'name', 'username', 'email', 'platformPassword',
        'isActive', 'mustChangePassword', 'studentId', 'schoolId', 'schoolName', 'gradeId', 'gradeName',
        'sectionId', 'sectionName', 'registrationStatus', 'createdAt', 'updatedAt'];
    student_id text;
    student jsonb;
    account_email text;
    account_password text;
    stored jsonb;
    extra text;
BEGIN
    IF who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    IF NOT coalesce((who ->> 'admin')::boolean, false) AND who ->> 'role' IS DISTINCT FROM 'investor' THEN
        RAISE EXCEPTION 'إنشاء حسابات الطلبة من الحسابات متاح لمدير النظام أو المستثمر' USING ERRCODE = '42501';
    END IF;
    IF p_data IS NULL OR jsonb_typeof(p_data) <> 'object' THEN
        RAISE EXCEPTION 'بيانات حساب الطالب غير صالحة' USING ERRCODE = '22023';
    END IF;
    SELECT k INTO extra FROM jsonb_object_keys(p_data) k WHERE NOT k = ANY (allowed) LIMIT 1;
    IF extra IS NOT NULL THEN
        RAISE EXCEPTION 'لا يمكن حفظ هذا الحقل في حساب الطالب: %', extra USING ERRCODE = '42501';
    END IF;
    IF uid !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' OR p_data ->> 'uid' IS DISTINCT FROM uid THEN
        RAISE EXCEPTION 'معرّف حساب الطالب غير صالح' USING ERRCODE = '22023';
    END IF;
    IF p_data -> 'role' IS DISTINCT FROM '"student"'::jsonb
       OR p_data -> 'isActive' IS DISTINCT FROM 'true'::jsonb
       OR p_data -> 'mustChangePassword' IS DISTINCT FROM 'false'::jsonb THEN
        RAISE EXCEPTION 'يمكن إنشاء حسابات الطلبة فقط' USING ERRCODE = '42501';
    END IF;

    student_id := btrim(coalesce(p_data ->> 'studentId', ''));
    SELECT d.data INTO student FROM public.norvo_documents d
    WHERE d.path = 'students/' || student_id AND student_id <> ''
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    IF student IS NULL THEN
        RAISE EXCEPTION 'الطالب غير موجود' USING ERRCODE = '22023';
    END IF;
    IF jsonb_typeof(student -> 'schoolId') <> 'string' OR btrim(student ->> 'schoolId') = ''
       OR p_data -> 'schoolId' IS DISTINCT FROM to_jsonb(btrim(student ->> 'schoolId')) THEN
        RAISE EXCEPTION 'الطالب غير مرتبط بمدرسة' USING ERRCODE = '22023';
    END IF;
    IF NOT coalesce((who ->> 'admin')::boolean, false) AND NOT who -> 'schools' ? btrim(student ->> 'schoolId') THEN
        RAISE EXCEPTION 'هذا الطالب ليس ضمن مدارسك' USING ERRCODE = '42501';
    END IF;

    -- The sign-in account the row names: its e-mail at a sign-in domain, its user name, and the
    -- password the row keeps, which only the account's maker knows.
    SELECT u.email, u.encrypted_password INTO account_email, account_password
    FROM norvo_auth.users u WHERE u.id = uid::uuid;
    IF account_email IS NULL OR p_data ->> 'email' IS DISTINCT FROM account_email
       OR lower(btrim(coalesce(p_data ->> 'username', ''))) <> split_part(account_email, '@', 1)
       OR NOT EXISTS (SELECT 1 FROM norvo_access.sign_in_domains s WHERE s.domain = split_part(account_email, '@', 2))
       OR EXISTS (SELECT 1 FROM norvo_access.administrator_emails a WHERE a.email = account_email)
       OR jsonb_typeof(p_data -> 'platformPassword') <> 'string'
       OR account_password IS DISTINCT FROM extensions.crypt(p_data ->> 'platformPassword', account_password) THEN
        RAISE EXCEPTION 'حساب الدخول لا يطابق بيانات الطالب' USING ERRCODE = '42501';
    END IF;

    -- Serialise writes for one account; a row already there may only be this student's own.
    PERFORM pg_advisory_xact_lock(hashtext('norvo_store_student_account_v1:' || uid));
    FOR stored IN SELECT d.data FROM public.norvo_documents d
                  WHERE d.collection_path = 'users'
                    AND (d.document_id = uid OR d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', uid)) LOOP
        IF btrim(coalesce(stored ->> 'role', '')) <> 'student'
           OR btrim(coalesce(stored ->> 'studentId', '')) <> student_id THEN
            RAISE EXCEPTION 'هذا الحساب مستخدم من قبل ولا يمكن جعله حساب طالب' USING ERRCODE = '42501';
        END IF;
    END LOOP;
    IF EXISTS (SELECT 1 FROM public.norvo_documents d
               WHERE d.collection_path = 'users' AND d.document_id <> uid
                 AND lower(btrim(coalesce(d.data ->> 'username', ''))) = lower(btrim(p_data ->> 'username'))) THEN
        RAISE EXCEPTION 'اسم المستخدم مستخدم لحساب آخر' USING ERRCODE = '23505';
    END IF;

    PERFORM norvo_access.trusted_store('users', uid, p_data);
    RETURN jsonb_build_object('uid', uid);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_store_student_account_v1(text, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_store_student_account_v1(text, jsonb) TO authenticated, service_role;
