-- The money of a student's tuition account moves only here: a payment, its change or deletion, a
-- refund, the clearing of a refund's benefit and a discount. The accounts department (and, for the
-- changes of a payment, a school manager) has no create or update rule on payments, refunds and
-- deletion records any more, and the write guard below keeps it from writing a student's paid total
-- and discount itself. Each function checks its caller, takes the student's ledger lock before it
-- reads anything, and writes the record and the student's totals in its one transaction, or nothing.
-- Amounts arrive as JSON numbers; the fee rules are the client's (lenient reading of stored amounts,
-- the discount held between 0 and the fee). Each answers what it stored.
CREATE SCHEMA IF NOT EXISTS norvo_money;
REVOKE ALL ON SCHEMA norvo_money FROM PUBLIC;

-- Receipt numbers ever given: a number is taken once, by one payment, and never given again, also
-- after its payment is deleted (its refunds and printed receipts still name it). Older payments'
-- numbers are entered at every start; older data holding one number twice keeps both payments and
-- only reserves the number. A unique index on the payments' own field could not be built over such
-- data, and would free a number again with a deletion.
CREATE TABLE IF NOT EXISTS norvo_money.receipt_numbers (
    number integer PRIMARY KEY CHECK (number BETWEEN 10000 AND 99999),
    payment_id text NOT NULL,
    taken_at timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON norvo_money.receipt_numbers FROM PUBLIC;
INSERT INTO norvo_money.receipt_numbers (number, payment_id)
SELECT DISTINCT ON (n) n, id FROM (
    SELECT btrim(d.data ->> 'receiptNumber')::integer AS n, d.document_id AS id
    FROM public.norvo_documents d
    WHERE d.collection_path = 'tuition_payments' AND btrim(d.data ->> 'receiptNumber') ~ '^[1-9][0-9]{4}$') x
ORDER BY n, id
ON CONFLICT (number) DO NOTHING;

-- A payment found by its receipt number (the receipt lookup, and a drawn number checked against
-- payments the table above does not know yet), in the style of 033_field_indexes.sql.
CREATE INDEX IF NOT EXISTS norvo_documents_receipt_number_idx ON public.norvo_documents
    (collection_path, norvo_access.data_text(data, 'receiptNumber'), path)
    WHERE norvo_access.data_text(data, 'receiptNumber') IS NOT NULL;

-- A stored amount as the fee rules read it: a number as it is, a text holding a number as that
-- number, anything else 0.
CREATE OR REPLACE FUNCTION norvo_money.amount(p_value jsonb) RETURNS numeric
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN jsonb_typeof(p_value) = 'number' THEN (p_value #>> '{}')::numeric
                WHEN jsonb_typeof(p_value) = 'string'
                     AND btrim(p_value #>> '{}') ~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]{1,3})?$'
                THEN btrim(p_value #>> '{}')::numeric
                ELSE 0 END
$$;

-- An amount sent by a client: a JSON number above 0, or the refusal.
CREATE OR REPLACE FUNCTION norvo_money.sent_amount(p_value jsonb, p_refusal text) RETURNS numeric
    LANGUAGE plpgsql IMMUTABLE SET search_path = ''
AS $$
BEGIN
    IF jsonb_typeof(p_value) IS DISTINCT FROM 'number' OR (p_value #>> '{}')::numeric <= 0
       OR (p_value #>> '{}')::numeric >= 1e15 THEN
        RAISE EXCEPTION '%', p_refusal USING ERRCODE = '22023';
    END IF;
    RETURN (p_value #>> '{}')::numeric;
END
$$;

CREATE OR REPLACE FUNCTION norvo_money.text_of(p_value jsonb) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN p_value IS NULL OR jsonb_typeof(p_value) = 'null' THEN ''
                WHEN jsonb_typeof(p_value) IN ('string', 'number', 'boolean') THEN p_value #>> '{}'
                ELSE p_value::text END
$$;

-- The first of the fields whose text is not empty, else the fallback.
CREATE OR REPLACE FUNCTION norvo_money.first_text(p_data jsonb, p_keys text[], p_fallback text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce((SELECT norvo_money.text_of(p_data -> k) FROM unnest(p_keys) WITH ORDINALITY u(k, n)
                     WHERE norvo_money.text_of(p_data -> k) <> '' ORDER BY n LIMIT 1), p_fallback)
$$;

-- The card's money text: a whole number, halves away from zero, with "," between thousands.
CREATE OR REPLACE FUNCTION norvo_money.money_text(p_value numeric) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT to_char(round(p_value), 'FM999,999,999,999,999,990') $$;

-- The fee rules' discount: a percentage of the base held to 0..100, or a fixed sum; within 0..base.
CREATE OR REPLACE FUNCTION norvo_money.discount(p_type text, p_base numeric, p_value numeric) RETURNS numeric
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT least(greatest(CASE coalesce(p_type, '')
                              WHEN 'percent' THEN greatest(p_base, 0) * least(greatest(p_value, 0), 100) / 100
                              WHEN 'amount' THEN p_value
                              ELSE 0 END, 0), greatest(p_base, 0))
$$;

-- A student's fee as the fee rules work it out: gross, whether the discount is on, the discount and
-- the net fee.
CREATE OR REPLACE FUNCTION norvo_money.fee_of(p_student jsonb, OUT gross numeric, OUT discount_on boolean,
                                              OUT discount numeric, OUT net numeric)
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT g, d_on, d, greatest(0, g - d)
    FROM (SELECT norvo_money.amount(p_student -> 'tuitionFee') AS g,
                 coalesce(p_student -> 'tuitionDiscountEnabled' = 'true'::jsonb, false) AS d_on) f
    CROSS JOIN LATERAL (SELECT CASE WHEN d_on THEN norvo_money.discount(norvo_money.text_of(p_student -> 'tuitionDiscountType'),
                                                                        g, norvo_money.amount(p_student -> 'tuitionDiscountValue'))
                                    ELSE 0 END AS d) x
$$;

CREATE OR REPLACE FUNCTION norvo_money.now_text() RETURNS text
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"') $$;

CREATE OR REPLACE FUNCTION norvo_money.time_text(p_time timestamptz) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT to_char(p_time AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') $$;

-- A payment day sent by a client: an ISO-8601 time with its zone.
CREATE OR REPLACE FUNCTION norvo_money.sent_time(p_text text) RETURNS timestamptz
    LANGUAGE plpgsql STABLE SET search_path = ''
AS $$
BEGIN
    IF p_text IS NULL OR p_text !~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{1,6})?(Z|[+-][0-9]{2}:?[0-9]{2})$' THEN
        RAISE EXCEPTION 'تاريخ التسديد غير صالح' USING ERRCODE = '22023';
    END IF;
    RETURN p_text::timestamptz;
EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
    RAISE EXCEPTION 'تاريخ التسديد غير صالح' USING ERRCODE = '22023';
END
$$;

-- The time a stored payment is filed under (paymentDate, else createdAt), read as leniently as the
-- accounts screen reads it: an ISO text, epoch milliseconds or seconds, a seconds map; else 1970.
CREATE OR REPLACE FUNCTION norvo_money.payment_time(p_payment jsonb) RETURNS timestamptz
    LANGUAGE plpgsql STABLE SET search_path = ''
AS $$
DECLARE
    v jsonb := p_payment -> 'paymentDate';
    n numeric;
BEGIN
    IF v IS NULL OR jsonb_typeof(v) = 'null' OR btrim(norvo_money.text_of(v)) = '' THEN
        v := p_payment -> 'createdAt';
    END IF;
    IF jsonb_typeof(v) = 'number' THEN
        n := trunc((v #>> '{}')::numeric);
        IF n > 1000000000000 THEN RETURN to_timestamp(n / 1000); END IF;
        IF n > 1000000000 THEN RETURN to_timestamp(n); END IF;
    ELSIF jsonb_typeof(v) = 'object' THEN
        n := norvo_money.amount(coalesce(v -> 'seconds', v -> '_seconds'));
        IF n <> 0 THEN
            RETURN to_timestamp(n + trunc(norvo_money.amount(coalesce(v -> 'nanoseconds', v -> '_nanoseconds')) / 1000000) / 1000);
        END IF;
    ELSIF jsonb_typeof(v) = 'string' AND btrim(v #>> '{}') ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}' THEN
        BEGIN
            RETURN btrim(v #>> '{}')::timestamptz;
        EXCEPTION WHEN OTHERS THEN
            NULL;
        END;
    END IF;
    RETURN to_timestamp(0);
END
$$;

-- The caller of a money action: its active profile, with one of the roles (the administrator always
-- passes), at each of the schools given (empty ones aside). The refusals change nothing.
CREATE OR REPLACE FUNCTION norvo_money.require_caller(p_roles text[], p_schools text[], p_refuse_founder boolean)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    profile jsonb := norvo_committee.profile_of(who ->> 'uid');
    school text;
BEGIN
    IF profile IS NULL OR who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول بحساب الحسابات أولاً' USING ERRCODE = '42501';
    END IF;
    IF lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه تعديل الحسابات' USING ERRCODE = '42501';
    END IF;
    IF coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN profile;
    END IF;
    IF p_refuse_founder AND (profile -> 'isFounder' = 'true'::jsonb OR norvo_money.text_of(profile -> 'appRole') = 'founder'
                             OR norvo_money.text_of(profile -> 'accountType') = 'founder') THEN
        RAISE EXCEPTION 'إدارة الدفعات متاحة للمدير أو المستثمر أو مدير النظام' USING ERRCODE = '42501';
    END IF;
    IF NOT (who ->> 'role') = ANY (p_roles) THEN
        RAISE EXCEPTION '%', CASE WHEN 'manager' = ANY (p_roles) THEN 'إدارة الدفعات متاحة للمدير أو المستثمر أو مدير النظام'
                                  ELSE 'تعديل الحسابات متاح لمدير النظام أو المستثمر' END USING ERRCODE = '42501';
    END IF;
    IF p_schools IS NULL THEN
        RETURN profile;
    END IF;
    FOREACH school IN ARRAY p_schools LOOP
        IF school IS NOT NULL AND btrim(school) <> '' AND NOT coalesce(who -> 'schools' ? btrim(school), false) THEN
            RAISE EXCEPTION 'هذا الطالب ليس من مدارسك' USING ERRCODE = '42501';
        END IF;
    END LOOP;
    IF NOT EXISTS (SELECT 1 FROM unnest(p_schools) s WHERE btrim(coalesce(s, '')) <> '') THEN
        RAISE EXCEPTION 'هذا الطالب ليس من مدارسك' USING ERRCODE = '42501';
    END IF;
    RETURN profile;
END
$$;

-- One student's ledger at a time: every money action on the student waits here for the one before
-- it, also when the record it writes does not exist yet.
CREATE OR REPLACE FUNCTION norvo_money.lock_ledger(p_key text) RETURNS void
    LANGUAGE sql VOLATILE SET search_path = ''
AS $$ SELECT pg_advisory_xact_lock(hashtextextended('norvo_money/' || p_key, 727144)) $$;

-- A stored document as the document layer shows it: a soft-deleted one is none.
CREATE OR REPLACE FUNCTION norvo_money.document(p_collection text, p_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT d.data FROM public.norvo_documents d
    WHERE d.path = p_collection || '/' || p_id AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
$$;

-- The student's payments and refunds as the totals count them.
CREATE OR REPLACE FUNCTION norvo_money.records_of(p_collection text, p_student text) RETURNS SETOF public.norvo_documents
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT d.* FROM public.norvo_documents d
    WHERE d.collection_path = p_collection AND norvo_access.data_text(d.data, 'studentId') = p_student
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
$$;

-- The paid total of stored records: payments less refunds, never below 0, plus an imported balance.
CREATE OR REPLACE FUNCTION norvo_money.paid_of(p_payments numeric, p_refunds numeric, p_student jsonb) RETURNS numeric
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT greatest(0, greatest(0, p_payments - p_refunds) + norvo_money.amount(p_student -> 'legacyImportedTuitionPaid'))
$$;

-- The student's record with new paid total, its discount worked out again from the current fee
-- when on, the remaining amount and the time; written as a trusted write.
CREATE OR REPLACE FUNCTION norvo_money.store_totals(p_student_id text, p_student jsonb, p_paid numeric, p_extra jsonb)
    RETURNS jsonb
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    f record;
    extra jsonb := coalesce(p_extra, '{}'::jsonb);
    data jsonb;
BEGIN
    SELECT * INTO f FROM norvo_money.fee_of(p_student);
    data := p_student || jsonb_build_object('tuitionPaid', p_paid, 'tuitionRemaining', greatest(0, f.net - p_paid),
                                            'tuitionUpdatedAt', norvo_money.now_text());
    IF f.discount_on THEN
        data := data || jsonb_build_object('tuitionDiscountBaseAmount', f.gross, 'tuitionDiscountAppliedAmount', f.discount);
    END IF;
    -- A null in the extra fields removes that field.
    data := (data || extra) - ARRAY(SELECT e.k FROM jsonb_each(extra) e(k, v) WHERE jsonb_typeof(e.v) = 'null');
    PERFORM norvo_access.trusted_store('students', p_student_id, data);
    RETURN data;
END
$$;

-- Adds a new document under the document layer's kind of id (the time in microseconds), the next
-- free one when two writers meet; its id.
CREATE OR REPLACE FUNCTION norvo_money.add_document(p_collection text, p_data jsonb) RETURNS text
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    stamp bigint := floor(extract(epoch FROM clock_timestamp()) * 1000000)::bigint;
    added integer;
BEGIN
    LOOP
        PERFORM set_config('norvo_access.trusted_write', 'on', true);
        INSERT INTO public.norvo_documents (path, collection_path, document_id, data, created_at, updated_at)
        VALUES (p_collection || '/' || stamp, p_collection, stamp::text, p_data, now(), now())
        ON CONFLICT (path) DO NOTHING;
        GET DIAGNOSTICS added = ROW_COUNT;
        PERFORM set_config('norvo_access.trusted_write', 'off', true);
        IF added = 1 THEN
            RETURN stamp::text;
        END IF;
        stamp := stamp + 1;
    END LOOP;
END
$$;

-- A five-digit receipt number no payment holds, taken for the payment: drawn from the secure random
-- source; when many draws meet taken numbers, the lowest free one; refused when none is left.
CREATE OR REPLACE FUNCTION norvo_money.take_receipt_number(p_payment_id text) RETURNS text
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    candidate integer;
    added integer;
BEGIN
    FOR attempt IN 1..40 LOOP
        candidate := 10000 + (('x' || encode(extensions.gen_random_bytes(4), 'hex'))::bit(32)::bigint % 90000)::integer;
        IF NOT EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.collection_path = 'tuition_payments'
                       AND norvo_access.data_text(d.data, 'receiptNumber') = candidate::text) THEN
            INSERT INTO norvo_money.receipt_numbers (number, payment_id) VALUES (candidate, p_payment_id)
            ON CONFLICT (number) DO NOTHING;
            GET DIAGNOSTICS added = ROW_COUNT;
            IF added = 1 THEN
                RETURN candidate::text;
            END IF;
        END IF;
    END LOOP;
    LOOP
        SELECT g INTO candidate FROM generate_series(10000, 99999) g
        WHERE NOT EXISTS (SELECT 1 FROM norvo_money.receipt_numbers r WHERE r.number = g)
          AND NOT EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.collection_path = 'tuition_payments'
                          AND norvo_access.data_text(d.data, 'receiptNumber') = g::text)
        ORDER BY g LIMIT 1;
        IF candidate IS NULL THEN
            RAISE EXCEPTION 'لا يوجد رقم وصل متاح لدفعة جديدة' USING ERRCODE = '22023';
        END IF;
        INSERT INTO norvo_money.receipt_numbers (number, payment_id) VALUES (candidate, p_payment_id)
        ON CONFLICT (number) DO NOTHING;
        GET DIAGNOSTICS added = ROW_COUNT;
        IF added = 1 THEN
            RETURN candidate::text;
        END IF;
    END LOOP;
END
$$;

-- The acting user as the audit and refund records name it.
CREATE OR REPLACE FUNCTION norvo_money.actor(p_profile jsonb, OUT id text, OUT name text, OUT role text)
    LANGUAGE sql STABLE SET search_path = ''
AS $$
    SELECT i, btrim(norvo_money.first_text(p_profile, '{fullName,name,username}', i)), norvo_money.text_of(p_profile -> 'role')
    FROM (SELECT btrim(norvo_money.first_text(p_profile, '{uid}', coalesce(norvo_access.caller() ->> 'uid', ''))) AS i) x
$$;

-- The school's accounts department: investorId, else parentInvestorId.
CREATE OR REPLACE FUNCTION norvo_money.school_investor(p_school text) RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT CASE WHEN btrim(coalesce(p_school, '')) = '' THEN ''
                ELSE btrim(norvo_money.first_text(norvo_money.document('schools', btrim(p_school)),
                                                  '{investorId,parentInvestorId}', '')) END
$$;

-- The student read under its ledger lock, the caller checked first by role and then at the
-- student's school; a missing student refuses with p_missing.
CREATE OR REPLACE FUNCTION norvo_money.locked_student(p_student_id text, p_missing text) RETURNS jsonb
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    student jsonb;
BEGIN
    PERFORM norvo_money.require_caller('{investor}', NULL, false);
    IF p_student_id = '' OR position('/' in p_student_id) > 0 THEN
        RAISE EXCEPTION '%', p_missing USING ERRCODE = '22023';
    END IF;
    PERFORM norvo_money.lock_ledger(p_student_id);
    student := norvo_money.document('students', p_student_id);
    IF student IS NULL THEN
        RAISE EXCEPTION '%', p_missing USING ERRCODE = '22023';
    END IF;
    PERFORM norvo_money.require_caller('{investor}', ARRAY[norvo_money.text_of(student -> 'schoolId')], false);
    RETURN student;
END
$$;

-- ---------------------------------------------------------------------------------------------
-- Recording a payment of a student. p_payment: {paymentMethod "cash"|"card"|"mixed", cashAmount,
-- cardAmount (JSON numbers, at least 0, the one of the other method 0), paymentDate (ISO time),
-- accountantId, accountantName}. The amount is the sum of the parts, above 0 and not above what
-- the student still owes. Answers {paymentId, receiptNumber, payment, student}.
CREATE OR REPLACE FUNCTION public.norvo_tuition_record_payment_v1(p_student_id text, p_payment jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    sid text := btrim(coalesce(p_student_id, ''));
    sent jsonb := CASE WHEN jsonb_typeof(p_payment) = 'object' THEN p_payment ELSE '{}'::jsonb END;
    method text := norvo_money.text_of(sent -> 'paymentMethod');
    cash numeric;
    card numeric;
    total numeric;
    day timestamptz;
    student jsonb;
    f record;
    paid numeric;
    remaining numeric;
    payment jsonb;
    payment_id text;
    receipt text;
    stored jsonb;
BEGIN
    student := norvo_money.locked_student(sid, 'تعذر العثور على بيانات الطالب');

    IF method NOT IN ('cash', 'card', 'mixed') THEN
        RAISE EXCEPTION 'نوع التسديد غير معروف' USING ERRCODE = '22023';
    END IF;
    FOR i IN 1..2 LOOP
        IF jsonb_typeof(sent -> (ARRAY['cashAmount', 'cardAmount'])[i]) IS DISTINCT FROM 'number'
           OR (sent ->> (ARRAY['cashAmount', 'cardAmount'])[i])::numeric < 0 THEN
            RAISE EXCEPTION 'أدخل مبلغ تسديد صحيحاً' USING ERRCODE = '22023';
        END IF;
    END LOOP;
    cash := (sent ->> 'cashAmount')::numeric;
    card := (sent ->> 'cardAmount')::numeric;
    IF (method = 'cash' AND card <> 0) OR (method = 'card' AND cash <> 0) THEN
        RAISE EXCEPTION 'أدخل مبلغ تسديد صحيحاً' USING ERRCODE = '22023';
    END IF;
    total := norvo_money.sent_amount(to_jsonb(cash + card), 'أدخل مبلغ تسديد صحيحاً');
    day := norvo_money.sent_time(norvo_money.text_of(sent -> 'paymentDate'));

    SELECT * INTO f FROM norvo_money.fee_of(student);
    paid := norvo_money.amount(student -> 'tuitionPaid');
    remaining := greatest(0, f.net - paid);
    IF f.net <= 0 THEN
        RAISE EXCEPTION 'حدد قيمة القسط أولاً' USING ERRCODE = '22023';
    END IF;
    IF remaining <= 0 THEN
        RAISE EXCEPTION 'القسط مسدّد بالكامل' USING ERRCODE = '22023';
    END IF;
    IF total > remaining THEN
        RAISE EXCEPTION 'مبلغ التسديد أكبر من المبلغ المتبقي' USING ERRCODE = '22023';
    END IF;

    payment := jsonb_build_object(
        'studentId', sid,
        'studentName', norvo_money.text_of(student -> 'fullName'),
        'schoolId', norvo_money.text_of(student -> 'schoolId'),
        'schoolName', norvo_money.text_of(student -> 'schoolName'),
        'receiptNumber', '',
        'amount', total,
        'paymentDate', norvo_money.time_text(day),
        'accountantId', norvo_money.text_of(sent -> 'accountantId'),
        'accountantName', coalesce(nullif(norvo_money.text_of(sent -> 'accountantName'), ''), 'المحاسب'),
        'paymentMethod', method,
        'cashAmount', cash,
        'cardAmount', card,
        'createdAt', norvo_money.now_text());
    payment_id := norvo_money.add_document('tuition_payments', payment);
    receipt := norvo_money.take_receipt_number(payment_id);
    payment := payment || jsonb_build_object('receiptNumber', receipt);
    PERFORM norvo_access.trusted_store('tuition_payments', payment_id, payment);

    stored := norvo_money.store_totals(sid, student, paid + total, jsonb_build_object(
        'lastPaymentAt', norvo_money.time_text(day), 'paymentReminderClearedAt', norvo_money.now_text()));
    RETURN jsonb_build_object('paymentId', payment_id, 'receiptNumber', receipt, 'payment', payment,
                              'student', stored);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- The payment, its student (or NULL) and the student's id, read under the ledger lock, with the
-- caller checked at the payment's and the student's schools.
CREATE OR REPLACE FUNCTION norvo_money.locked_payment(p_payment_id text, p_roles text[],
                                                      OUT payment jsonb, OUT student jsonb, OUT student_id text,
                                                      OUT profile jsonb)
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    pid text := btrim(coalesce(p_payment_id, ''));
BEGIN
    PERFORM norvo_money.require_caller(p_roles, NULL, true);
    payment := CASE WHEN pid = '' OR position('/' in pid) > 0 THEN NULL ELSE norvo_money.document('tuition_payments', pid) END;
    IF payment IS NULL THEN
        RAISE EXCEPTION 'لم تعد هذه الدفعة موجودة' USING ERRCODE = '22023';
    END IF;
    student_id := btrim(norvo_money.text_of(payment -> 'studentId'));
    PERFORM norvo_money.lock_ledger(CASE WHEN student_id = '' THEN 'payment/' || pid ELSE student_id END);
    payment := norvo_money.document('tuition_payments', pid);
    IF payment IS NULL THEN
        RAISE EXCEPTION 'لم تعد هذه الدفعة موجودة' USING ERRCODE = '22023';
    END IF;
    IF student_id <> '' THEN
        student := norvo_money.document('students', student_id);
    END IF;
    profile := norvo_money.require_caller(p_roles, ARRAY[norvo_money.text_of(payment -> 'schoolId'),
                                                          norvo_money.text_of(student -> 'schoolId')], true);
END
$$;

-- The parties of an audit or refund record: the student's names and school, else the payment's.
CREATE OR REPLACE FUNCTION norvo_money.record_head(p_payment_id text, p_student_id text, p_payment jsonb, p_student jsonb)
    RETURNS jsonb
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT jsonb_build_object(
        'paymentId', p_payment_id,
        'studentId', p_student_id,
        'studentName', norvo_money.first_text(coalesce(p_student, '{}'), '{fullName,name}',
                                              norvo_money.first_text(p_payment, '{studentName}', 'طالب')),
        'schoolId', btrim(norvo_money.first_text(coalesce(p_student, '{}'), '{schoolId}', norvo_money.first_text(p_payment, '{schoolId}', ''))),
        'schoolName', btrim(norvo_money.first_text(coalesce(p_student, '{}'), '{schoolName}', norvo_money.first_text(p_payment, '{schoolName}', ''))),
        'gradeName', norvo_money.first_text(coalesce(p_student, '{}'), '{gradeName,grade}', ''),
        'sectionId', norvo_money.first_text(coalesce(p_student, '{}'), '{sectionId}', ''),
        'sectionName', norvo_money.first_text(coalesce(p_student, '{}'), '{sectionName}', ''))
$$;

-- An edit (p_delete false: new amount, day, method and, for "mixed", the parts) or the deletion of
-- one payment, with the student's totals recomputed from all of its payments and refunds. A
-- deletion leaves its audit record. Answers {payment (the edited one) or deletion, student}.
CREATE OR REPLACE FUNCTION norvo_money.change_payment(p_payment_id text, p_delete boolean, p_change jsonb) RETURNS jsonb
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    pid text := btrim(coalesce(p_payment_id, ''));
    sent jsonb := CASE WHEN jsonb_typeof(p_change) = 'object' THEN p_change ELSE '{}'::jsonb END;
    p record;
    new_amount numeric;
    method text;
    cash numeric;
    card numeric;
    day timestamptz;
    refunded numeric := 0;
    payments_sum numeric := 0;
    refunds_sum numeric := 0;
    last_time timestamptz;
    paid numeric;
    f record;
    edited jsonb;
    head jsonb;
    deletion jsonb;
    deletion_id text;
    a record;
    stored jsonb;
BEGIN
    SELECT * INTO p FROM norvo_money.locked_payment(pid, '{investor,manager}');
    IF NOT p_delete THEN
        new_amount := norvo_money.sent_amount(sent -> 'amount', 'أدخل مبلغاً صحيحاً أكبر من صفر');
        method := coalesce(nullif(btrim(norvo_money.text_of(sent -> 'paymentMethod')), ''),
                           nullif(btrim(norvo_money.text_of(p.payment -> 'paymentMethod')), ''), 'cash');
        IF method NOT IN ('cash', 'card', 'mixed') THEN
            RAISE EXCEPTION 'نوع التسديد غير معروف' USING ERRCODE = '22023';
        END IF;
        IF method = 'mixed' THEN
            IF jsonb_typeof(sent -> 'cashAmount') IS DISTINCT FROM 'number' OR jsonb_typeof(sent -> 'cardAmount') IS DISTINCT FROM 'number'
               OR (sent ->> 'cashAmount')::numeric < 0 OR (sent ->> 'cardAmount')::numeric < 0 THEN
                RAISE EXCEPTION 'أدخل المبلغ النقدي ومبلغ البطاقة بأرقام لا تقل عن صفر' USING ERRCODE = '22023';
            END IF;
            cash := (sent ->> 'cashAmount')::numeric;
            card := (sent ->> 'cardAmount')::numeric;
            IF abs(cash + card - new_amount) > 0.005 THEN
                RAISE EXCEPTION 'مجموع المبلغ النقدي ومبلغ البطاقة يجب أن يساوي مبلغ الدفعة' USING ERRCODE = '22023';
            END IF;
        ELSE
            cash := CASE method WHEN 'card' THEN 0 ELSE new_amount END;
            card := CASE method WHEN 'card' THEN new_amount ELSE 0 END;
        END IF;
        day := CASE WHEN norvo_money.text_of(sent -> 'paymentDate') = '' THEN norvo_money.payment_time(p.payment)
                    ELSE norvo_money.sent_time(norvo_money.text_of(sent -> 'paymentDate')) END;
        edited := p.payment || jsonb_build_object('amount', new_amount, 'paymentDate', norvo_money.time_text(day),
                                                  'paymentMethod', method, 'cashAmount', cash, 'cardAmount', card,
                                                  'updatedAt', norvo_money.now_text());
    END IF;

    IF p.student_id <> '' THEN
        SELECT coalesce(sum(norvo_money.amount(r.data -> 'amount')) FILTER (
                   WHERE btrim(norvo_money.text_of(r.data -> 'paymentId')) = pid), 0),
               coalesce(sum(norvo_money.amount(r.data -> 'amount')), 0)
        INTO refunded, refunds_sum
        FROM norvo_money.records_of('tuition_payment_refunds', p.student_id) r;
        IF p_delete AND refunded > 0 THEN
            RAISE EXCEPTION 'لا يمكن حذف دفعة مسجل عليها استرجاع. سجل الاسترجاع يجب أن يبقى مرتبطاً بالدفعة الأصلية.'
                USING ERRCODE = '22023';
        END IF;
        IF NOT p_delete AND new_amount < refunded THEN
            RAISE EXCEPTION 'قيمة الدفعة بعد التعديل لا يمكن أن تكون أقل من المبلغ المسترجع منها' USING ERRCODE = '22023';
        END IF;
        SELECT coalesce(sum(CASE WHEN s.document_id = pid THEN new_amount ELSE norvo_money.amount(s.data -> 'amount') END), 0),
               max(CASE WHEN s.document_id = pid THEN day ELSE norvo_money.payment_time(s.data) END)
        INTO payments_sum, last_time
        FROM norvo_money.records_of('tuition_payments', p.student_id) s
        WHERE NOT (p_delete AND s.document_id = pid);
    END IF;

    IF p.student IS NOT NULL THEN
        paid := norvo_money.paid_of(payments_sum, refunds_sum, p.student);
        SELECT * INTO f FROM norvo_money.fee_of(p.student);
        IF paid > f.net + 0.005 THEN
            RAISE EXCEPTION 'مجموع الدفعات لا يمكن أن يتجاوز قيمة القسط بعد الخصم' USING ERRCODE = '22023';
        END IF;
    END IF;

    IF p_delete THEN
        PERFORM set_config('norvo_access.trusted_write', 'on', true);
        DELETE FROM public.norvo_documents d WHERE d.path = 'tuition_payments/' || pid;
        PERFORM set_config('norvo_access.trusted_write', 'off', true);
        SELECT * INTO a FROM norvo_money.actor(p.profile);
        head := norvo_money.record_head(pid, norvo_money.text_of(p.payment -> 'studentId'), p.payment, p.student);
        deletion := head || jsonb_build_object(
            'amount', norvo_money.amount(p.payment -> 'amount'),
            'description', norvo_money.first_text(p.payment, '{description,note}', ''))
            || CASE WHEN p.payment ? 'paymentDate' THEN jsonb_build_object('originalPaymentDate', p.payment -> 'paymentDate')
                    ELSE '{}'::jsonb END
            || jsonb_build_object(
            'deletedByUid', a.id,
            'deletedByName', a.name,
            'deletedByRole', a.role,
            'accountantId', coalesce(nullif(btrim(norvo_money.text_of(p.payment -> 'accountantId')), ''), a.id),
            'accountantName', coalesce(nullif(btrim(norvo_money.text_of(p.payment -> 'accountantName')), ''), a.name),
            'investorId', norvo_money.school_investor(head ->> 'schoolId'),
            'deletedAt', norvo_money.now_text());
        deletion_id := norvo_money.add_document('tuition_payment_deletions', deletion);
    ELSE
        PERFORM norvo_access.trusted_store('tuition_payments', pid, edited);
    END IF;

    IF p.student IS NOT NULL THEN
        stored := norvo_money.store_totals(p.student_id, p.student, paid, jsonb_build_object(
            'lastPaymentAt', CASE WHEN last_time IS NULL THEN 'null'::jsonb ELSE to_jsonb(norvo_money.time_text(last_time)) END));
    END IF;
    IF p_delete THEN
        RETURN jsonb_build_object('deletionId', deletion_id, 'deletion', deletion, 'student', stored);
    END IF;
    RETURN jsonb_build_object('paymentId', pid, 'payment', edited, 'student', stored);
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_tuition_change_payment_v1(p_payment_id text, p_change jsonb) RETURNS jsonb
    LANGUAGE sql SECURITY DEFINER SET search_path = ''
AS $$ SELECT norvo_money.change_payment(p_payment_id, false, p_change) $$;

CREATE OR REPLACE FUNCTION public.norvo_tuition_delete_payment_v1(p_payment_id text) RETURNS jsonb
    LANGUAGE sql SECURITY DEFINER SET search_path = ''
AS $$ SELECT norvo_money.change_payment(p_payment_id, true, NULL) $$;

-- ---------------------------------------------------------------------------------------------
-- A refund of part or all of one payment: not above what earlier refunds left of it; the rest is
-- the refund's benefit. Lowers the student's paid total. Answers {refundId, refund, student}.
CREATE OR REPLACE FUNCTION public.norvo_tuition_refund_v1(p_payment_id text, p_amount jsonb, p_reason text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    pid text := btrim(coalesce(p_payment_id, ''));
    p record;
    amount numeric;
    payment_amount numeric;
    available numeric;
    benefit numeric;
    payments_sum numeric;
    refunds_sum numeric;
    paid numeric;
    a record;
    refund jsonb;
    refund_id text;
    stored jsonb;
BEGIN
    SELECT * INTO p FROM norvo_money.locked_payment(pid, '{investor,manager}');
    payment_amount := norvo_money.amount(p.payment -> 'amount');
    IF payment_amount <= 0 THEN
        RAISE EXCEPTION 'قيمة الدفعة غير صالحة للاسترجاع' USING ERRCODE = '22023';
    END IF;
    amount := norvo_money.sent_amount(p_amount, 'مبلغ الاسترجاع غير صالح');
    IF p.student_id = '' THEN
        RAISE EXCEPTION 'تعذر تحديد الطالب المرتبط بالدفعة' USING ERRCODE = '22023';
    END IF;
    SELECT greatest(0, payment_amount - coalesce(sum(norvo_money.amount(r.data -> 'amount')), 0)) INTO available
    FROM public.norvo_documents r
    WHERE r.collection_path = 'tuition_payment_refunds' AND r.data @> jsonb_build_object('paymentId', pid)
      AND coalesce(r.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    IF available <= 0 THEN
        RAISE EXCEPTION 'تم استرجاع كامل قيمة هذه الدفعة سابقاً' USING ERRCODE = '22023';
    END IF;
    IF amount > available + 0.005 THEN
        RAISE EXCEPTION 'مبلغ الاسترجاع أكبر من المبلغ المتاح حالياً' USING ERRCODE = '22023';
    END IF;
    benefit := greatest(0, available - amount);
    IF p.student IS NULL THEN
        RAISE EXCEPTION 'تعذر العثور على بيانات الطالب' USING ERRCODE = '22023';
    END IF;

    SELECT coalesce(sum(norvo_money.amount(s.data -> 'amount')), 0) INTO payments_sum
    FROM norvo_money.records_of('tuition_payments', p.student_id) s;
    SELECT coalesce(sum(norvo_money.amount(r.data -> 'amount')), 0) INTO refunds_sum
    FROM norvo_money.records_of('tuition_payment_refunds', p.student_id) r;
    paid := greatest(0, norvo_money.paid_of(payments_sum, refunds_sum, p.student) - amount);

    SELECT * INTO a FROM norvo_money.actor(p.profile);
    refund := norvo_money.record_head(pid, p.student_id, p.payment, p.student) || jsonb_build_object(
        'amount', amount,
        'benefitAmount', benefit,
        'originalBenefitAmount', benefit,
        'benefitCleared', benefit <= 0,
        'reason', btrim(coalesce(p_reason, '')),
        'receiptNumber', norvo_money.first_text(p.payment, '{receiptNumber}', pid),
        'originalPaymentAmount', payment_amount,
        'originalPaymentDate', coalesce(p.payment -> 'paymentDate', 'null'::jsonb),
        'accountantId', norvo_money.text_of(p.payment -> 'accountantId'),
        'accountantName', norvo_money.text_of(p.payment -> 'accountantName'),
        'refundedByUid', a.id,
        'refundedByName', a.name,
        'refundedByRole', a.role,
        'investorId', '',
        'refundedAt', norvo_money.now_text(),
        'createdAt', norvo_money.now_text());
    refund := refund || jsonb_build_object('investorId', norvo_money.school_investor(refund ->> 'schoolId'));
    refund_id := norvo_money.add_document('tuition_payment_refunds', refund);
    stored := norvo_money.store_totals(p.student_id, p.student, paid, NULL);
    RETURN jsonb_build_object('refundId', refund_id, 'refund', refund, 'student', stored);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- The refund register's clearing of a refund's benefit: the benefit joins the refund's amount and
-- stops counting as paid. A refund cleared already, or without a benefit, is left as it is.
-- Answers {cleared, refund, student (when one was written)}.
CREATE OR REPLACE FUNCTION public.norvo_refund_benefit_clear_v1(p_refund_id text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    rid text := btrim(coalesce(p_refund_id, ''));
    refund jsonb;
    sid text;
    student jsonb;
    profile jsonb;
    benefit numeric;
    payments_sum numeric;
    refunds_sum numeric;
    paid numeric;
    a record;
    stored jsonb;
BEGIN
    PERFORM norvo_money.require_caller('{investor}', NULL, false);
    IF rid = '' OR position('/' in rid) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد عملية الاسترجاع' USING ERRCODE = '22023';
    END IF;
    refund := norvo_money.document('tuition_payment_refunds', rid);
    IF refund IS NULL THEN
        RAISE EXCEPTION 'عملية الاسترجاع غير موجودة' USING ERRCODE = '22023';
    END IF;
    sid := btrim(norvo_money.text_of(refund -> 'studentId'));
    PERFORM norvo_money.lock_ledger(CASE WHEN sid = '' THEN 'refund/' || rid ELSE sid END);
    refund := norvo_money.document('tuition_payment_refunds', rid);
    IF sid <> '' THEN
        student := norvo_money.document('students', sid);
    END IF;
    profile := norvo_money.require_caller('{investor}', ARRAY[norvo_money.text_of(refund -> 'schoolId'),
                                                              norvo_money.text_of(student -> 'schoolId')], false);
    benefit := norvo_money.amount(refund -> 'benefitAmount');
    IF refund -> 'benefitCleared' = 'true'::jsonb OR benefit <= 0 THEN
        RETURN jsonb_build_object('cleared', false, 'refund', refund);
    END IF;

    IF student IS NOT NULL THEN
        SELECT coalesce(sum(norvo_money.amount(s.data -> 'amount')), 0) INTO payments_sum
        FROM norvo_money.records_of('tuition_payments', sid) s;
        SELECT coalesce(sum(norvo_money.amount(r.data -> 'amount')), 0) INTO refunds_sum
        FROM norvo_money.records_of('tuition_payment_refunds', sid) r;
        paid := greatest(0, norvo_money.paid_of(payments_sum, refunds_sum, student) - benefit);
    END IF;
    SELECT * INTO a FROM norvo_money.actor(profile);
    refund := refund || jsonb_build_object(
        'amount', norvo_money.amount(refund -> 'amount') + benefit,
        'benefitAmount', 0,
        'benefitCleared', true,
        'benefitClearedAt', norvo_money.now_text(),
        'benefitClearedByUid', a.id,
        'benefitClearedByName', a.name,
        'benefitClearedWithoutStudent', student IS NULL);
    PERFORM norvo_access.trusted_store('tuition_payment_refunds', rid, refund);
    IF student IS NOT NULL THEN
        stored := norvo_money.store_totals(sid, student, paid, NULL);
    END IF;
    RETURN jsonb_build_object('cleared', true, 'refund', refund, 'student', stored);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- The discount of the account card: on with its type ("percent" of the fee, at most 100, or a
-- fixed "amount"), value above 0 and note, or off. A discount that would bring the net fee below
-- what the student has paid hides money owed back, and is refused naming that sum. Answers
-- {student}.
CREATE OR REPLACE FUNCTION public.norvo_tuition_set_discount_v1(p_student_id text, p_enabled boolean, p_type text,
                                                               p_value jsonb, p_note text) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    sid text := btrim(coalesce(p_student_id, ''));
    student jsonb;
    kind text := CASE WHEN coalesce(p_enabled, false) THEN coalesce(p_type, '') ELSE '' END;
    value numeric := 0;
    gross numeric;
    paid numeric;
    discount numeric := 0;
    data jsonb;
BEGIN
    student := norvo_money.locked_student(sid, 'سجل الطالب غير موجود');
    gross := norvo_money.amount(student -> 'tuitionFee');
    paid := norvo_money.amount(student -> 'tuitionPaid');
    IF coalesce(p_enabled, false) THEN
        IF kind NOT IN ('percent', 'amount') THEN
            RAISE EXCEPTION 'نوع الخصم غير معروف' USING ERRCODE = '22023';
        END IF;
        value := norvo_money.sent_amount(p_value, 'أدخل قيمة خصم صحيحة');
        IF kind = 'percent' AND value > 100 THEN
            RAISE EXCEPTION 'نسبة الخصم لا يمكن أن تتجاوز 100' USING ERRCODE = '22023';
        END IF;
        IF gross <= 0 THEN
            RAISE EXCEPTION 'حدد قيمة القسط أولاً قبل إضافة الخصم' USING ERRCODE = '22023';
        END IF;
        discount := norvo_money.discount(kind, gross, value);
        IF paid > greatest(0, gross - discount) + 0.005 THEN
            RAISE EXCEPTION 'لا يمكن تطبيق هذا الخصم: المسدد يزيد على صافي القسط بمبلغ %، أعد هذا المبلغ أولاً',
                norvo_money.money_text(paid - greatest(0, gross - discount)) USING ERRCODE = '22023';
        END IF;
    END IF;
    data := student || jsonb_build_object(
        'tuitionDiscountEnabled', coalesce(p_enabled, false),
        'tuitionDiscountType', kind,
        'tuitionDiscountValue', value,
        'tuitionDiscountBaseAmount', CASE WHEN coalesce(p_enabled, false) THEN gross ELSE 0 END,
        'tuitionDiscountAppliedAmount', discount,
        'tuitionDiscountNote', CASE WHEN coalesce(p_enabled, false) THEN btrim(coalesce(p_note, '')) ELSE '' END,
        'tuitionRemaining', greatest(0, gross - discount - paid),
        'tuitionUpdatedAt', norvo_money.now_text());
    PERFORM norvo_access.trusted_store('students', sid, data);
    RETURN jsonb_build_object('student', data);
END
$$;

-- ---------------------------------------------------------------------------------------------
-- The accounts department's and the managers' own writes of students (fee, pending students,
-- imports, the tuition view, a manager's student forms) keep the money the functions above hold: the paid total, the discount, the payment times
-- and an imported paid balance do not change; the remaining amount and the discount's figures
-- change only to what the fee rules give for the record written. The opening-balance import is the
-- one write that sets a paid total: its balance, its paid part and the record's net fee must agree.
-- A new student starts with nothing paid.
CREATE OR REPLACE FUNCTION norvo_money.guard_student_totals() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb;
    old_data jsonb;
    new_data jsonb;
    f record;
    balance numeric;
    refused text[] := '{}';
    k text;
BEGIN
    IF NEW.collection_path <> 'students' OR current_setting('role') NOT IN ('anon', 'authenticated')
       OR current_setting('norvo_access.trusted_write', true) = 'on' THEN
        RETURN NEW;
    END IF;
    who := norvo_access.caller();
    -- Every writer but the administrator: a manager's own student writes keep the money too.
    IF coalesce((who ->> 'service')::boolean, false) OR coalesce((who ->> 'admin')::boolean, false) THEN
        RETURN NEW;
    END IF;
    new_data := coalesce(NEW.data, '{}'::jsonb);
    IF TG_OP = 'INSERT' THEN
        -- An upsert meeting a stored row goes on as an update, checked as one.
        IF EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = NEW.path) THEN
            RETURN NEW;
        END IF;
        IF norvo_money.amount(new_data -> 'tuitionPaid') <> 0 OR norvo_money.amount(new_data -> 'legacyImportedTuitionPaid') <> 0 THEN
            RAISE EXCEPTION 'لا تملك صلاحية تغيير هذه الحقول: tuitionPaid' USING ERRCODE = '42501';
        END IF;
        RETURN NEW;
    END IF;
    old_data := coalesce(OLD.data, '{}'::jsonb);
    SELECT * INTO f FROM norvo_money.fee_of(new_data);

    IF new_data -> 'legacyBalanceImportedAt' IS DISTINCT FROM old_data -> 'legacyBalanceImportedAt' THEN
        balance := norvo_money.amount(new_data -> 'legacyImportedBalance');
        IF jsonb_typeof(new_data -> 'legacyImportedBalance') IS DISTINCT FROM 'number' OR balance < 0
           OR abs(norvo_money.amount(new_data -> 'tuitionRemaining') - balance) > 0.01
           OR abs(norvo_money.amount(new_data -> 'tuitionPaid') - greatest(0, f.net - balance)) > 0.01
           OR abs(norvo_money.amount(new_data -> 'legacyImportedTuitionPaid') - greatest(0, f.net - balance)) > 0.01 THEN
            RAISE EXCEPTION 'الرصيد المستورد لا يطابق قسط الطالب' USING ERRCODE = '42501';
        END IF;
        RETURN NEW;
    END IF;

    FOREACH k IN ARRAY ARRAY['tuitionPaid', 'legacyImportedTuitionPaid'] LOOP
        IF norvo_money.amount(new_data -> k) <> norvo_money.amount(old_data -> k) THEN
            refused := refused || k;
        END IF;
    END LOOP;
    FOREACH k IN ARRAY ARRAY['tuitionDiscountEnabled', 'tuitionDiscountType', 'tuitionDiscountValue', 'tuitionDiscountNote',
                             'lastPaymentAt', 'paymentReminderClearedAt'] LOOP
        IF new_data -> k IS DISTINCT FROM old_data -> k THEN
            refused := refused || k;
        END IF;
    END LOOP;
    IF norvo_money.amount(new_data -> 'tuitionRemaining') <> norvo_money.amount(old_data -> 'tuitionRemaining')
       AND abs(norvo_money.amount(new_data -> 'tuitionRemaining')
               - greatest(0, f.net - norvo_money.amount(new_data -> 'tuitionPaid'))) > 0.01 THEN
        refused := refused || 'tuitionRemaining'::text;
    END IF;
    IF norvo_money.amount(new_data -> 'tuitionDiscountBaseAmount') <> norvo_money.amount(old_data -> 'tuitionDiscountBaseAmount')
       AND abs(norvo_money.amount(new_data -> 'tuitionDiscountBaseAmount') - CASE WHEN f.discount_on THEN f.gross ELSE 0 END) > 0.01 THEN
        refused := refused || 'tuitionDiscountBaseAmount'::text;
    END IF;
    IF norvo_money.amount(new_data -> 'tuitionDiscountAppliedAmount') <> norvo_money.amount(old_data -> 'tuitionDiscountAppliedAmount')
       AND abs(norvo_money.amount(new_data -> 'tuitionDiscountAppliedAmount') - f.discount) > 0.01 THEN
        refused := refused || 'tuitionDiscountAppliedAmount'::text;
    END IF;
    IF cardinality(refused) > 0 THEN
        RAISE EXCEPTION 'لا تملك صلاحية تغيير هذه الحقول: %', array_to_string(refused, '، ') USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION norvo_money.guard_student_totals() FROM PUBLIC;

-- After the general write guard (030), which fills in the fields a merge leaves out.
DROP TRIGGER IF EXISTS norvo_documents_money_guard ON public.norvo_documents;
CREATE TRIGGER norvo_documents_money_guard
    BEFORE INSERT OR UPDATE ON public.norvo_documents
    FOR EACH ROW EXECUTE FUNCTION norvo_money.guard_student_totals();

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_money FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_tuition_record_payment_v1(text, jsonb), public.norvo_tuition_change_payment_v1(text, jsonb),
    public.norvo_tuition_delete_payment_v1(text), public.norvo_tuition_refund_v1(text, jsonb, text),
    public.norvo_refund_benefit_clear_v1(text), public.norvo_tuition_set_discount_v1(text, boolean, text, jsonb, text)
    FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_tuition_record_payment_v1(text, jsonb), public.norvo_tuition_change_payment_v1(text, jsonb),
    public.norvo_tuition_delete_payment_v1(text), public.norvo_tuition_refund_v1(text, jsonb, text),
    public.norvo_refund_benefit_clear_v1(text), public.norvo_tuition_set_discount_v1(text, boolean, text, jsonb, text)
    TO authenticated, service_role;
