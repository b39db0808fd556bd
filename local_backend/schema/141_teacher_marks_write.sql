-- A teacher's writes of marks records: the exam marks of one kind for a section, the scores of one
-- quiz, the removal of a quiz. Teachers have no write rule on marks records (one would let them
-- reset the edit counters or write another teacher's subject), so this function is their only way
-- in and its checks are the only gate: it runs as the schema's owner, past the row policies. One
-- call is one save of a screen: it writes every student of it or, refused, none.
CREATE SCHEMA IF NOT EXISTS norvo_marks;
REVOKE ALL ON SCHEMA norvo_marks FROM PUBLIC;

-- The text a client shows for a stored value: a text as it is, a number as written, nothing for null.
CREATE OR REPLACE FUNCTION norvo_marks.text_form(p_value jsonb) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN p_value IS NULL OR jsonb_typeof(p_value) = 'null' THEN ''
                WHEN jsonb_typeof(p_value) IN ('string', 'number', 'boolean') THEN p_value #>> '{}'
                ELSE p_value::text END
$$;

-- A text read as a whole number written in decimal digits (an optional sign), or NULL.
CREATE OR REPLACE FUNCTION norvo_marks.whole_text(p_text text) RETURNS integer
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN btrim(coalesce(p_text, '')) ~ '^[+-]?[0-9]{1,10}$'
                     AND abs(btrim(p_text)::bigint) <= 2147483647
                THEN btrim(p_text)::integer END
$$;

-- A stored mark kind as the entry rules read it: a number rounded half away from zero, a text of
-- decimal digits as that number; anything else, an empty text or a fraction in a text is NULL.
CREATE OR REPLACE FUNCTION norvo_marks.kind_value(p_value jsonb) RETURNS integer
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN jsonb_typeof(p_value) = 'number'
                THEN CASE WHEN abs((p_value #>> '{}')::numeric) <= 2000000000
                          THEN round((p_value #>> '{}')::numeric)::integer END
                WHEN jsonb_typeof(p_value) = 'string' THEN norvo_marks.whole_text(p_value #>> '{}') END
$$;

CREATE OR REPLACE FUNCTION norvo_marks.half_up(p_value numeric) RETURNS integer
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT floor(p_value + 0.5)::integer $$;

CREATE OR REPLACE FUNCTION norvo_marks.level_word(p_final integer) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN p_final >= 90 THEN 'ممتاز' WHEN p_final >= 80 THEN 'جيد جداً' WHEN p_final >= 70 THEN 'جيد'
                WHEN p_final >= 60 THEN 'متوسط' WHEN p_final >= 50 THEN 'مقبول' ELSE 'راسب' END
$$;

-- The entry rules on a marks map: the semester averages with their month totals, the annual
-- pursuit, the final average and its level, each removed when an input is missing (the month
-- totals then stay). Nothing else changes.
CREATE OR REPLACE FUNCTION norvo_marks.recalculated(p_marks jsonb) RETURNS jsonb
    LANGUAGE plpgsql IMMUTABLE SET search_path = ''
AS $$
DECLARE
    m jsonb := p_marks;
    m11 integer := norvo_marks.kind_value(p_marks -> 'f1Month1');
    m12 integer := norvo_marks.kind_value(p_marks -> 'f1Month2');
    mid integer := norvo_marks.kind_value(p_marks -> 'midYear');
    m21 integer := norvo_marks.kind_value(p_marks -> 'f2Month1');
    m22 integer := norvo_marks.kind_value(p_marks -> 'f2Month2');
    fin integer := norvo_marks.kind_value(p_marks -> 'finalExam');
    s1 integer;
    s2 integer;
    annual integer;
    total integer;
BEGIN
    IF m11 IS NOT NULL AND m12 IS NOT NULL THEN
        s1 := norvo_marks.half_up((m11 + m12) / 2.0);
        m := m || jsonb_build_object('firstSemesterAverage', s1, 'f1Month1Total', m11, 'f1Month2Total', m12);
    ELSE
        m := m - 'firstSemesterAverage';
    END IF;
    IF m21 IS NOT NULL AND m22 IS NOT NULL THEN
        s2 := norvo_marks.half_up((m21 + m22) / 2.0);
        m := m || jsonb_build_object('secondSemesterAverage', s2, 'f2Month1Total', m21, 'f2Month2Total', m22);
    ELSE
        m := m - 'secondSemesterAverage';
    END IF;
    IF s1 IS NOT NULL AND mid IS NOT NULL AND s2 IS NOT NULL THEN
        annual := norvo_marks.half_up((s1 + mid + s2) / 3.0);
        m := m || jsonb_build_object('annualPursuit', annual);
    ELSE
        m := m - 'annualPursuit';
    END IF;
    IF annual IS NOT NULL AND fin IS NOT NULL THEN
        total := norvo_marks.half_up((annual + fin) / 2.0);
        m := m || jsonb_build_object('finalAverage', total, 'level', norvo_marks.level_word(total));
    ELSE
        m := m - 'finalAverage' - 'level';
    END IF;
    RETURN m;
END
$$;

CREATE OR REPLACE FUNCTION norvo_marks.kind_label(p_kind text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE p_kind WHEN 'f1Month1' THEN 'الفصل الأول - الشهر الأول' WHEN 'f1Month2' THEN 'الفصل الأول - الشهر الثاني'
                       WHEN 'midYear' THEN 'نصف السنة' WHEN 'f2Month1' THEN 'الفصل الثاني - الشهر الأول'
                       WHEN 'f2Month2' THEN 'الفصل الثاني - الشهر الثاني' WHEN 'finalExam' THEN 'الامتحان النهائي' END
$$;

-- The first of the fields whose text is not blank, as it is stored; else the fallback.
CREATE OR REPLACE FUNCTION norvo_marks.first_text(p_data jsonb, p_keys text[], p_fallback text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce((SELECT norvo_marks.text_form(p_data -> k) FROM unnest(p_keys) WITH ORDINALITY u(k, n)
                     WHERE btrim(norvo_marks.text_form(p_data -> k)) <> '' ORDER BY n LIMIT 1), p_fallback)
$$;

-- A quiz entry's number: its text read as a whole number, 0 when that fails.
CREATE OR REPLACE FUNCTION norvo_marks.quiz_number(p_entry jsonb) RETURNS integer
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT coalesce(norvo_marks.whole_text(norvo_marks.text_form(p_entry -> 'quizNumber')), 0) $$;

-- A stored quizzes value as the screens read it: its entries that are non-empty maps, sorted by
-- number (equal numbers keep their order); nothing for a value that is not a list.
CREATE OR REPLACE FUNCTION norvo_marks.quiz_list(p_value jsonb) RETURNS jsonb
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce(jsonb_agg(e ORDER BY norvo_marks.quiz_number(e), n), '[]'::jsonb)
    FROM jsonb_array_elements(CASE WHEN jsonb_typeof(p_value) = 'array' THEN p_value ELSE '[]' END)
         WITH ORDINALITY x(e, n)
    WHERE jsonb_typeof(e) = 'object' AND e <> '{}'::jsonb
$$;

-- The assignment through which the caller's screen opened the section: an entry of the profile's
-- assignments of that school and subject section whose subject, grade and section names (the
-- grade row's own names first, as the marks flow shows them) are the screen's.
CREATE OR REPLACE FUNCTION norvo_marks.teaches(p_profile jsonb, p_school text, p_subject_section text,
                                               p_subject text, p_grade text, p_section text) RETURNS boolean
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT EXISTS (
        SELECT 1
        FROM jsonb_array_elements(CASE WHEN jsonb_typeof(p_profile -> 'assignments') = 'array'
                                       THEN p_profile -> 'assignments' ELSE '[]' END) a
        LEFT JOIN public.norvo_documents g
               ON btrim(coalesce(a ->> 'gradeId', '')) <> '' AND g.path = 'grades/' || btrim(a ->> 'gradeId')
        WHERE jsonb_typeof(a) = 'object'
          AND btrim(norvo_marks.text_form(a -> 'schoolId')) = p_school
          AND norvo_marks.text_form(a -> 'sectionId') = p_subject_section
          AND btrim(p_subject) <> ''
          AND btrim(p_subject) IN (btrim(norvo_marks.text_form(g.data -> 'subject')), btrim(norvo_marks.text_form(a -> 'subject')))
          AND btrim(p_grade) <> ''
          AND btrim(p_grade) IN (btrim(norvo_marks.text_form(g.data -> 'name')), btrim(norvo_marks.text_form(a -> 'gradeName')))
          AND btrim(norvo_marks.text_form(a -> 'sectionName')) = btrim(p_section))
$$;

-- Saves one mark kind for the students of a section in one subject, as the bulk marks screen does,
-- or refuses the whole save.
--   p_operation: 'exam' (p_payload {kind, changes: [{studentId, value}]}, value a whole number,
--   brought into 0..100, or null to clear), 'quiz' (p_payload {quizNumber, date, dateText, maxScore,
--   savedAt, scores: [{studentId, score}]}) or 'quizDelete' (p_payload {quizNumber, studentIds}).
--   The school, grade, section, subject section and subject are the screen's; the caller must be an
--   active teacher with that assignment, and every student one of that school, grade and section.
-- An exam change replacing or clearing a stored value counts against the kind's edit counter; a
-- kind that holds a value after two counted changes refuses any other value, the save then
-- writes nothing. The change that brings a counter to 2 leaves a grade_change_logs entry, and so
-- does every changed score of a quiz.
-- Answers {records: [...]}, one element per student of the save with the record as stored (quiz
-- removals: only the students whose record held the quiz).
CREATE OR REPLACE FUNCTION public.norvo_teacher_marks_write(p_operation text, p_school_id text, p_grade_name text,
                                                            p_section_name text, p_roster_section_id text,
                                                            p_subject_section_id text, p_subject_name text,
                                                            p_payload jsonb) RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    school text := btrim(coalesce(p_school_id, ''));
    grade text := coalesce(p_grade_name, '');
    section text := btrim(coalesce(p_section_name, ''));
    subject_section text := coalesce(p_subject_section_id, '');
    subject text := btrim(coalesce(p_subject_name, ''));
    payload jsonb := CASE WHEN jsonb_typeof(p_payload) = 'object' THEN p_payload ELSE '{}'::jsonb END;
    now_text text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"');
    stamp text := (floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint::text;
    iso constant text := '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{1,6})?Z$';
    profile jsonb;
    teacher_uid text;
    items jsonb;
    item jsonb;
    student text;
    student_data jsonb;
    record_id text;
    lock_key text;
    stored jsonb;
    marks jsonb;
    counters jsonb;
    kind text;
    value integer;
    had_key boolean;
    old_value jsonb;
    count integer;
    changed boolean;
    locked text[] := '{}';
    seen text[] := '{}';
    pending jsonb := '[]'::jsonb;
    answer jsonb := '[]'::jsonb;
    quiz_no integer;
    full_mark integer;
    score integer;
    quizzes jsonb;
    previous jsonb;
    entry jsonb;
    kept jsonb;
    n integer := 0;
BEGIN
    -- The caller's own profile decides: an active teacher account.
    profile := norvo_committee.profile_of(who ->> 'uid');
    IF profile IS NOT NULL AND lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه حفظ الدرجات' USING ERRCODE = '42501';
    END IF;
    IF profile IS NULL OR who ->> 'role' IS DISTINCT FROM 'teacher'
       OR btrim(coalesce(profile ->> 'role', '')) <> 'teacher' THEN
        RAISE EXCEPTION 'حفظ الدرجات من هذه الشاشة متاح للمدرسين فقط' USING ERRCODE = '42501';
    END IF;
    IF p_operation IS NULL OR p_operation NOT IN ('exam', 'quiz', 'quizDelete') THEN
        RAISE EXCEPTION 'عملية غير معروفة على الدرجات' USING ERRCODE = '22023';
    END IF;
    IF school = '' THEN
        RAISE EXCEPTION 'معرف المدرسة مطلوب' USING ERRCODE = '22023';
    END IF;
    -- A record id joins the subject section, the subject and the student: no separator in it.
    IF subject_section = '' OR position('/' in subject_section) > 0 OR position('/' in subject) > 0
       OR length(subject_section) + length(subject) > 400 THEN
        RAISE EXCEPTION 'الشعبة أو المادة غير صالحة' USING ERRCODE = '22023';
    END IF;
    IF NOT norvo_marks.teaches(profile, school, subject_section, subject, grade, section) THEN
        RAISE EXCEPTION 'هذه المادة والشعبة ليستا ضمن تكليفاتك' USING ERRCODE = '42501';
    END IF;
    teacher_uid := coalesce(nullif(btrim(norvo_marks.text_form(profile -> 'uid')), ''), who ->> 'uid');

    items := CASE p_operation WHEN 'exam' THEN payload -> 'changes' WHEN 'quiz' THEN payload -> 'scores'
                              ELSE payload -> 'studentIds' END;
    IF jsonb_typeof(items) IS DISTINCT FROM 'array' OR jsonb_array_length(items) = 0 THEN
        RAISE EXCEPTION 'لا توجد درجات للحفظ' USING ERRCODE = '22023';
    END IF;
    IF jsonb_array_length(items) > 500 THEN
        RAISE EXCEPTION 'عدد الطلاب في الحفظ الواحد كبير جداً' USING ERRCODE = '22023';
    END IF;

    IF p_operation = 'exam' THEN
        kind := payload ->> 'kind';
        IF norvo_marks.kind_label(kind) IS NULL THEN
            RAISE EXCEPTION 'نوع الدرجة غير معروف: %', coalesce(kind, '') USING ERRCODE = '22023';
        END IF;
    ELSE
        quiz_no := CASE WHEN jsonb_typeof(payload -> 'quizNumber') = 'number'
                        THEN norvo_marks.whole_text(payload ->> 'quizNumber') END;
        IF quiz_no IS NULL OR quiz_no < 1 THEN
            RAISE EXCEPTION 'رقم الكوز غير صالح' USING ERRCODE = '22023';
        END IF;
    END IF;
    IF p_operation = 'quiz' THEN
        full_mark := CASE WHEN jsonb_typeof(payload -> 'maxScore') = 'number'
                          THEN norvo_marks.whole_text(payload ->> 'maxScore') END;
        IF full_mark IS NULL OR full_mark < 1 OR full_mark > 999 THEN
            RAISE EXCEPTION 'حدد الدرجة الكاملة للكوز أولاً، مثلاً 5 أو 10.' USING ERRCODE = '22023';
        END IF;
        IF coalesce(payload ->> 'date', '') !~ iso OR coalesce(payload ->> 'savedAt', '') !~ iso
           OR coalesce(payload ->> 'dateText', '') !~ '^[0-9]{4}/[0-9]{2}/[0-9]{2}$' THEN
            RAISE EXCEPTION 'تاريخ الكوز غير صالح' USING ERRCODE = '22023';
        END IF;
        now_text := payload ->> 'savedAt';
    END IF;

    -- Each record's lock before any record is read: a row lock holds nothing while the record does
    -- not exist yet, so two first saves of one kind would both find it empty and the second would
    -- overwrite the first uncounted. The keys in one order, so that two saves never deadlock.
    FOR lock_key IN
        SELECT DISTINCT subject_section || '_' || subject || '_'
                        || regexp_replace(btrim(CASE WHEN p_operation = 'quizDelete' THEN norvo_marks.text_form(e)
                                                     ELSE norvo_marks.text_form(e -> 'studentId') END), '\s', '', 'g') AS k
        FROM jsonb_array_elements(items) e ORDER BY k
    LOOP
        PERFORM pg_advisory_xact_lock(hashtextextended('marks/' || lock_key, 0));
    END LOOP;
    -- The audit entries' ids are stamped once the locks are held, after any save that came first.
    stamp := (floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint::text;

    -- Every student first, each record held until the end: a refusal leaves everything as it was.
    FOR item IN SELECT e FROM jsonb_array_elements(items) e LOOP
        n := n + 1;
        student := btrim(CASE WHEN p_operation = 'quizDelete' THEN norvo_marks.text_form(item)
                              ELSE norvo_marks.text_form(item -> 'studentId') END);
        IF student = '' OR position('/' in student) > 0 OR length(student) > 200 THEN
            RAISE EXCEPTION 'معرف الطالب مطلوب' USING ERRCODE = '22023';
        END IF;
        IF student = ANY (seen) THEN
            RAISE EXCEPTION 'الطالب مكرر في الحفظ' USING ERRCODE = '22023';
        END IF;
        seen := seen || student;
        SELECT d.data INTO student_data FROM public.norvo_documents d
        WHERE d.path = 'students/' || student
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
        IF student_data IS NULL THEN
            RAISE EXCEPTION 'الطالب غير موجود' USING ERRCODE = '22023';
        END IF;
        IF btrim(norvo_marks.text_form(student_data -> 'schoolId')) <> school THEN
            RAISE EXCEPTION 'الطالب ليس من طلاب هذه المدرسة' USING ERRCODE = '42501';
        END IF;
        -- The section by its name; a student whose record names none is listed by its section id,
        -- and an assignment naming no section opens a section of its grade found by a student.
        IF btrim(norvo_marks.text_form(student_data -> 'gradeName')) <> btrim(grade)
           OR (section <> '' AND btrim(norvo_marks.text_form(student_data -> 'sectionName')) NOT IN (section, '')) THEN
            RAISE EXCEPTION 'الطالب ليس من طلاب هذه الشعبة' USING ERRCODE = '42501';
        END IF;

        record_id := subject_section || '_' || subject || '_' || regexp_replace(student, '\s', '', 'g');
        SELECT d.data INTO stored FROM public.norvo_documents d WHERE d.path = 'marks/' || record_id FOR UPDATE;
        IF stored IS NOT NULL AND (jsonb_typeof(stored) <> 'object' OR stored -> '_deleted' = 'true'::jsonb) THEN
            stored := NULL;
        END IF;
        IF stored IS NOT NULL AND btrim(norvo_marks.text_form(stored -> 'studentId')) NOT IN ('', student) THEN
            RAISE EXCEPTION 'سجل الدرجات هذا لطالب آخر' USING ERRCODE = '22023';
        END IF;
        stored := coalesce(stored, '{}'::jsonb);

        IF p_operation = 'exam' THEN
            IF item ? 'value' AND jsonb_typeof(item -> 'value') <> 'null' THEN
                IF jsonb_typeof(item -> 'value') <> 'number' OR (item ->> 'value')::numeric <> trunc((item ->> 'value')::numeric)
                   OR abs((item ->> 'value')::numeric) > 1000000000 THEN
                    RAISE EXCEPTION 'الدرجة يجب أن تكون عدداً صحيحاً' USING ERRCODE = '22023';
                END IF;
                value := least(greatest((item ->> 'value')::numeric, 0), 100)::integer;
            ELSIF item ? 'value' THEN
                value := NULL;
            ELSE
                RAISE EXCEPTION 'الدرجة مطلوبة لكل طالب' USING ERRCODE = '22023';
            END IF;
            marks := CASE WHEN jsonb_typeof(stored -> 'marks') = 'object' THEN stored -> 'marks' ELSE '{}'::jsonb END;
            had_key := marks ? kind;
            old_value := marks -> kind;
            counters := CASE WHEN jsonb_typeof(marks -> 'teacherEditCounts') = 'object'
                             THEN marks -> 'teacherEditCounts' ELSE '{}'::jsonb END;
            count := coalesce(norvo_marks.whole_text(CASE WHEN counters ? kind AND jsonb_typeof(counters -> kind) <> 'null'
                                                          THEN norvo_marks.text_form(counters -> kind) ELSE '0' END), 0);
            -- A stored text never equals a number; a stored number equals it by value.
            changed := had_key AND NOT CASE WHEN jsonb_typeof(old_value) = 'null' THEN value IS NULL
                                            WHEN value IS NULL OR jsonb_typeof(old_value) <> 'number' THEN false
                                            ELSE (old_value #>> '{}')::numeric = value END;
            IF changed AND count >= 2 THEN
                locked := locked || norvo_marks.first_text(student_data, '{fullName,name}', 'طالب');
                CONTINUE;
            END IF;
            IF changed THEN
                count := count + 1;
                counters := counters || jsonb_build_object(kind, count);
            END IF;
            marks := CASE WHEN value IS NULL THEN marks - kind ELSE marks || jsonb_build_object(kind, value) END;
            IF counters <> '{}'::jsonb THEN
                marks := marks || jsonb_build_object('teacherEditCounts', counters);
            END IF;
            marks := norvo_marks.recalculated(marks) || jsonb_build_object('updatedAt', now_text);
            stored := stored || jsonb_build_object(
                'studentId', student,
                'studentName', norvo_marks.first_text(student_data, '{fullName,name}', 'طالب'),
                'sectionId', subject_section,
                'subjectSectionId', subject_section,
                'subjectName', subject,
                'marks', marks);
            pending := pending || jsonb_build_array(jsonb_build_object(
                'studentId', student, 'recordId', record_id, 'record', stored, 'student', student_data,
                'secondChange', changed AND count = 2, 'oldValue', coalesce(old_value, 'null'::jsonb),
                'newValue', to_jsonb(value)));

        ELSIF p_operation = 'quiz' THEN
            score := CASE WHEN jsonb_typeof(item -> 'score') = 'number' THEN norvo_marks.whole_text(item ->> 'score') END;
            IF score IS NULL OR score < 0 OR score > full_mark THEN
                RAISE EXCEPTION 'درجة % يجب أن تكون بين 0 و %.',
                    coalesce(nullif(btrim(norvo_marks.text_form(student_data -> 'fullName')), ''), 'طالب'), full_mark
                    USING ERRCODE = '22023';
            END IF;
            quizzes := norvo_marks.quiz_list(stored -> 'quizzes');
            SELECT e INTO previous FROM jsonb_array_elements(quizzes) WITH ORDINALITY x(e, i)
            WHERE norvo_marks.quiz_number(e) = quiz_no ORDER BY i LIMIT 1;
            entry := jsonb_build_object(
                'quizNumber', quiz_no, 'date', payload ->> 'date', 'dateText', payload ->> 'dateText',
                'score', score, 'maxScore', full_mark, 'updatedAt', now_text,
                'createdAt', CASE WHEN previous ? 'createdAt' AND jsonb_typeof(previous -> 'createdAt') <> 'null'
                                  THEN previous -> 'createdAt' ELSE to_jsonb(now_text) END);
            SELECT coalesce(jsonb_agg(e ORDER BY norvo_marks.quiz_number(e), i), '[]'::jsonb) INTO kept
            FROM (SELECT e, i FROM jsonb_array_elements(quizzes) WITH ORDINALITY x(e, i)
                  WHERE norvo_marks.quiz_number(e) <> quiz_no
                  UNION ALL SELECT entry, 1000000) k(e, i);
            stored := stored || jsonb_build_object(
                'studentId', student,
                'studentName', coalesce(nullif(btrim(norvo_marks.text_form(student_data -> 'fullName')), ''), 'طالب'),
                'sectionId', subject_section,
                'subjectSectionId', subject_section,
                'subjectName', subject,
                'teacherUid', teacher_uid,
                'teacherName', btrim(norvo_marks.first_text(profile, '{fullName,name,username}', 'مدرس المادة')),
                'quizzes', kept);
            changed := previous IS NOT NULL
                       AND (norvo_marks.text_form(previous -> 'score') <> score::text
                            OR norvo_marks.text_form(previous -> 'maxScore') <> full_mark::text);
            pending := pending || jsonb_build_array(jsonb_build_object(
                'studentId', student, 'recordId', record_id, 'record', stored, 'student', student_data,
                'previous', coalesce(previous, 'null'::jsonb), 'changed', changed, 'score', score));

        ELSE
            CONTINUE WHEN stored = '{}'::jsonb;
            quizzes := norvo_marks.quiz_list(stored -> 'quizzes');
            SELECT coalesce(jsonb_agg(e ORDER BY i), '[]'::jsonb) INTO kept
            FROM jsonb_array_elements(quizzes) WITH ORDINALITY x(e, i) WHERE norvo_marks.quiz_number(e) <> quiz_no;
            CONTINUE WHEN jsonb_array_length(kept) = jsonb_array_length(quizzes);
            stored := stored || jsonb_build_object('quizzes', kept);
            pending := pending || jsonb_build_array(jsonb_build_object(
                'studentId', student, 'recordId', record_id, 'record', stored, 'student', student_data));
        END IF;
    END LOOP;

    IF cardinality(locked) > 0 THEN
        RAISE EXCEPTION 'التعديل مقفول بعد محاولتين للطلاب: %. التعديل الثالث يكون من اللجنة الامتحانية أو المتابعة.',
            array_to_string(locked, '، ') USING ERRCODE = '42501';
    END IF;

    n := 0;
    FOR item IN SELECT e FROM jsonb_array_elements(pending) e LOOP
        n := n + 1;
        PERFORM norvo_access.trusted_store('marks', item ->> 'recordId', item -> 'record');
        student_data := item -> 'student';
        -- The audit entry of a second change of a stored mark, and of every changed quiz score.
        IF p_operation = 'exam' AND (item -> 'secondChange') = 'true'::jsonb THEN
            PERFORM norvo_access.trusted_store('grade_change_logs', stamp || '_' || teacher_uid || '_' || n, jsonb_build_object(
                'studentId', item ->> 'studentId',
                'studentName', norvo_marks.first_text(student_data, '{fullName,name}', 'طالب'),
                'schoolId', school,
                'schoolName', norvo_marks.text_form(student_data -> 'schoolName'),
                'gradeName', grade,
                'sectionId', CASE WHEN norvo_marks.text_form(student_data -> 'sectionId') = ''
                                  THEN coalesce(p_roster_section_id, '') ELSE norvo_marks.text_form(student_data -> 'sectionId') END,
                'sectionName', section,
                'subjectName', coalesce(p_subject_name, ''),
                'teacherUid', teacher_uid,
                'teacherName', norvo_marks.first_text(profile, '{fullName,name,username}', 'مدرس'),
                'markKey', kind,
                'markLabel', norvo_marks.kind_label(kind),
                'oldValue', item -> 'oldValue',
                'newValue', item -> 'newValue',
                'operation', CASE WHEN jsonb_typeof(item -> 'newValue') = 'null' THEN 'حذف' ELSE 'استبدال' END,
                'readByMonitorIds', '[]'::jsonb,
                'changedAt', now_text));
        ELSIF p_operation = 'quiz' AND (item -> 'changed') = 'true'::jsonb THEN
            previous := item -> 'previous';
            PERFORM norvo_access.trusted_store('grade_change_logs', stamp || '_' || teacher_uid || '_' || n, jsonb_build_object(
                'studentId', item ->> 'studentId',
                'studentName', coalesce(nullif(btrim(norvo_marks.text_form(student_data -> 'fullName')), ''), 'طالب'),
                'schoolId', school,
                'schoolName', norvo_marks.text_form(student_data -> 'schoolName'),
                'gradeName', norvo_marks.first_text(student_data, '{gradeName}', grade),
                'sectionId', norvo_marks.first_text(student_data, '{sectionId}', coalesce(p_roster_section_id, '')),
                'sectionName', norvo_marks.first_text(student_data, '{sectionName}', coalesce(p_section_name, '')),
                'subjectName', subject,
                'teacherUid', teacher_uid,
                'teacherName', btrim(norvo_marks.first_text(profile, '{fullName,name,username}', 'مدرس المادة')),
                'markKey', 'quiz' || quiz_no,
                'markLabel', 'كوز رقم ' || quiz_no,
                'oldValue', coalesce(nullif(norvo_marks.text_form(previous -> 'score'), ''), '-') || ' / '
                            || coalesce(nullif(norvo_marks.text_form(previous -> 'maxScore'), ''), '-'),
                'newValue', (item ->> 'score') || ' / ' || full_mark,
                'operation', 'استبدال',
                'readByMonitorIds', '[]'::jsonb,
                'changedAt', now_text));
        END IF;
        answer := answer || jsonb_build_array(item - 'student');
    END LOOP;
    RETURN jsonb_build_object('records', answer);
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_marks FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_teacher_marks_write(text, text, text, text, text, text, text, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_teacher_marks_write(text, text, text, text, text, text, text, jsonb)
    TO authenticated, service_role;
