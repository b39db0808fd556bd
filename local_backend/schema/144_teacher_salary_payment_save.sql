-- The accounts department records a teacher's salary for a month, or corrects a recorded one, only
-- through this function: one salary per payroll teacher and month number. The check and the write
-- run under a lock of (department, teacher, month), so two saves sent at once (a double click, two
-- devices) record one salary and refuse the other, as two saves one after another would. The
-- department has no create or update rule on the payments any more (138); it reads and deletes them
-- directly.
CREATE SCHEMA IF NOT EXISTS norvo_payroll;
REVOKE ALL ON SCHEMA norvo_payroll FROM PUBLIC;

-- A stored month as the payroll reads it: a number truncated, else its text as a whole number, else 0.
CREATE OR REPLACE FUNCTION norvo_payroll.month_of(p_value jsonb) RETURNS integer
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN jsonb_typeof(p_value) = 'number'
                THEN CASE WHEN abs((p_value #>> '{}')::numeric) < 1000000 THEN trunc((p_value #>> '{}')::numeric)::integer ELSE 0 END
                WHEN jsonb_typeof(p_value) = 'string' AND btrim(p_value #>> '{}') ~ '^[+-]?[0-9]{1,6}$'
                THEN btrim(p_value #>> '{}')::integer
                ELSE 0 END
$$;

-- p_payment_id: empty for a new salary, else the salary corrected. p_teacher_id: the payroll teacher
-- (teacher_salary_teachers) of the caller's payroll; its name and school are copied from that entry.
-- Answers {id, data}: the salary's id and its data as stored.
CREATE OR REPLACE FUNCTION public.norvo_teacher_salary_payment_save_v1(p_payment_id text, p_teacher_id text,
                                                                        p_month integer, p_amount numeric)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    owner_uid text := who ->> 'uid';
    payment_id text := btrim(coalesce(p_payment_id, ''));
    teacher_id text := btrim(coalesce(p_teacher_id, ''));
    now_text text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"');
    teacher jsonb;
    stored jsonb;
    payment jsonb;
BEGIN
    -- An inactive account has no role here.
    IF owner_uid IS NULL OR who ->> 'role' IS DISTINCT FROM 'investor' THEN
        RAISE EXCEPTION 'تسجيل رواتب المدرسين متاح لقسم الحسابات فقط' USING ERRCODE = '42501';
    END IF;
    IF p_amount IS NULL OR p_amount <= 0 OR p_amount > 1e15 THEN
        RAISE EXCEPTION 'اكتب مبلغاً صحيحاً' USING ERRCODE = '22023';
    END IF;
    IF p_month IS NULL OR p_month < 1 OR p_month > 12 THEN
        RAISE EXCEPTION 'اختر شهراً من 1 إلى 12' USING ERRCODE = '22023';
    END IF;
    IF teacher_id <> '' AND position('/' in teacher_id) = 0 THEN
        SELECT d.data INTO teacher FROM public.norvo_documents d
        WHERE d.path = 'teacher_salary_teachers/' || teacher_id
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    END IF;
    IF teacher IS NULL OR jsonb_typeof(teacher -> 'investorKey') IS DISTINCT FROM 'string'
       OR teacher ->> 'investorKey' <> owner_uid THEN
        RAISE EXCEPTION 'اختر المدرس' USING ERRCODE = '22023';
    END IF;

    -- One save of a teacher's month at a time; the check below then sees what the other stored.
    PERFORM pg_advisory_xact_lock(hashtextextended('teacher_salary_payments/' || owner_uid || '/' || teacher_id
                                                   || '/' || p_month, 0));

    IF payment_id <> '' THEN
        SELECT d.data INTO stored FROM public.norvo_documents d
        WHERE d.path = 'teacher_salary_payments/' || payment_id
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
        FOR UPDATE;
        IF stored IS NULL OR position('/' in payment_id) > 0 OR jsonb_typeof(stored -> 'investorKey') IS DISTINCT FROM 'string'
           OR stored ->> 'investorKey' <> owner_uid THEN
            RAISE EXCEPTION 'الدفعة غير موجودة أو ليست من رواتبك' USING ERRCODE = '42501';
        END IF;
    END IF;

    IF EXISTS (
        SELECT 1 FROM public.norvo_documents d
        WHERE d.collection_path = 'teacher_salary_payments'
          AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('investorKey', owner_uid)
          AND d.document_id <> payment_id
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
          AND coalesce(d.data ->> 'teacherId', '') = teacher_id
          AND norvo_payroll.month_of(d.data -> 'month') = p_month) THEN
        RAISE EXCEPTION 'يوجد راتب مسجل لهذا المدرس في الشهر %. عدّل الدفعة الموجودة.', p_month USING ERRCODE = '22023';
    END IF;

    payment := jsonb_build_object(
        'investorKey', owner_uid,
        'teacherId', teacher_id,
        'teacherName', coalesce(nullif(teacher ->> 'name', ''), 'مدرس'),
        'schoolId', coalesce(teacher ->> 'schoolId', ''),
        'month', p_month,
        'amount', p_amount,
        'updatedAt', now_text);
    IF payment_id = '' THEN
        -- The id the client's own documents get: the time in microseconds and the author.
        payment_id := (floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint::text || '_' || owner_uid;
        WHILE EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = 'teacher_salary_payments/' || payment_id) LOOP
            payment_id := (split_part(payment_id, '_', 1)::bigint + 1)::text || '_' || owner_uid;
        END LOOP;
        payment := payment || jsonb_build_object('createdAt', now_text);
    ELSE
        -- A correction keeps the salary's other fields.
        payment := stored || payment;
    END IF;
    PERFORM norvo_access.trusted_store('teacher_salary_payments', payment_id, payment);
    RETURN jsonb_build_object('id', payment_id, 'data', payment);
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_payroll FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_teacher_salary_payment_save_v1(text, text, integer, numeric) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_teacher_salary_payment_save_v1(text, text, integer, numeric)
    TO authenticated, service_role;
