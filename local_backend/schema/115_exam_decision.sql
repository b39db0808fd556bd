-- The exam committee's pass decision. The decisions on one student's marks records go through
-- norvo_exam_decision_write, the committee's only way into those records for it (it runs as the
-- schema's owner, past the row policies, so its checks are the only gate). The decision's settings
-- record lives among the committee's messages; the committee writes it through
-- norvo_exam_committee_write (041), and the committee, the supervisor and the manager read it.
CREATE SCHEMA IF NOT EXISTS norvo_decision;
REVOKE ALL ON SCHEMA norvo_decision FROM PUBLIC;

INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('exam_committee_messages', 'read', '{examCommittee,monitor,manager}', 'school', '{_decisionSettings}', NULL, NULL,
     'the decision settings of own schools, and nothing else of the collection');

-- A stored value as a whole number, read as the client reads it: a number rounded half away from
-- zero, a text trimmed, parsed as a decimal and rounded; NULL for anything else.
CREATE OR REPLACE FUNCTION norvo_decision.whole(p_value jsonb) RETURNS integer
    LANGUAGE plpgsql IMMUTABLE SET search_path = ''
AS $$
DECLARE
    v numeric;
BEGIN
    IF jsonb_typeof(p_value) = 'number' THEN
        v := (p_value #>> '{}')::numeric;
    ELSIF jsonb_typeof(p_value) = 'string' AND btrim(p_value #>> '{}') ~ '^[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]{1,3})?$' THEN
        v := btrim(p_value #>> '{}')::numeric;
    ELSE
        RETURN NULL;
    END IF;
    IF abs(v) > 1000000000 THEN
        RETURN NULL;
    END IF;
    RETURN round(v)::integer; -- numeric round: halves away from zero
END
$$;

-- The level word of a final average, as the marks rules give it.
CREATE OR REPLACE FUNCTION norvo_decision.level_word(p_final integer) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT CASE WHEN p_final >= 90 THEN 'ممتاز' WHEN p_final >= 80 THEN 'جيد جداً' WHEN p_final >= 70 THEN 'جيد'
                WHEN p_final >= 60 THEN 'متوسط' WHEN p_final >= 50 THEN 'مقبول' ELSE 'راسب' END
$$;

-- Applies (p_enable) or removes the committee's decision on the marks record p_mark_document_id of
-- student p_student_id of school p_school_id. The decision lives in the record's values: its marks
-- map, else the record itself.
--   Apply: decisionApplied true, decisionOriginalFinalAverage the original final (the stored one
--   before any decision, rounded), decisionFinalAverage 50, decisionPointsApplied 50 minus the
--   original, finalAverage 50, level "مقبول", with the year and time of the decision; the exact
--   stored final is kept aside so that a removal gives it back unrounded.
--   Removal: finalAverage back to the original, level recomputed from it, decisionApplied false,
--   the decision's values removed; a record without a decision is left as it is.
-- The mark kinds and every other value never change. Refuses, with nothing written, a caller that
-- is not an active exam committee member of the school, a student outside the school or deleted, a
-- missing record or one of another student, and finals or points that do not follow from the
-- stored record.
CREATE OR REPLACE FUNCTION norvo_decision.write_one(p_mark_document_id text, p_school_id text,
                                                    p_student_id text, p_enable boolean,
                                                    p_original_final integer, p_decision_final integer,
                                                    p_points integer, p_academic_year text) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    school text := btrim(coalesce(p_school_id, ''));
    student text := btrim(coalesce(p_student_id, ''));
    now_text text := to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"');
    value_fields constant text[] := ARRAY['decisionOriginalFinalAverage', 'decisionFinalAverage',
                                          'decisionPointsApplied', 'decisionStoredFinalAverage',
                                          'decisionAcademicYear', 'decisionAppliedAt'];
    profile jsonb;
    student_data jsonb;
    stored jsonb;
    vals jsonb;
    in_map boolean;
    decided boolean;
    original integer;
    restored jsonb;
    restored_whole integer;
BEGIN
    -- The caller's own profile decides, not the schools its assignments name.
    profile := norvo_committee.profile_of(who ->> 'uid');
    IF profile IS NOT NULL AND lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه تطبيق القرار' USING ERRCODE = '42501';
    END IF;
    IF profile IS NULL OR who ->> 'role' IS DISTINCT FROM 'examCommittee'
       OR btrim(coalesce(profile ->> 'role', '')) <> 'examCommittee' THEN
        RAISE EXCEPTION 'قرار اللجنة متاح للجنة الامتحانات فقط' USING ERRCODE = '42501';
    END IF;
    IF school = '' THEN
        RAISE EXCEPTION 'معرف المدرسة مطلوب' USING ERRCODE = '22023';
    END IF;
    IF NOT school = ANY (norvo_committee.schools_of(profile)) THEN
        RAISE EXCEPTION 'هذه المدرسة ليست ضمن مدارس حسابك' USING ERRCODE = '42501';
    END IF;

    IF btrim(coalesce(p_mark_document_id, '')) = '' OR length(p_mark_document_id) > 500
       OR position('/' in p_mark_document_id) > 0 THEN
        RAISE EXCEPTION 'معرف سجل الدرجات غير صالح' USING ERRCODE = '22023';
    END IF;
    IF student = '' OR position('/' in student) > 0 THEN
        RAISE EXCEPTION 'معرف الطالب مطلوب' USING ERRCODE = '22023';
    END IF;
    SELECT d.data INTO student_data FROM public.norvo_documents d
    WHERE d.path = 'students/' || student
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
      AND coalesce(d.data -> 'isDeleted', 'false'::jsonb) <> 'true'::jsonb;
    IF student_data IS NULL THEN
        RAISE EXCEPTION 'الطالب غير موجود' USING ERRCODE = '22023';
    END IF;
    IF norvo_committee.text_of(student_data, 'schoolId') <> school THEN
        RAISE EXCEPTION 'الطالب ليس من طلاب هذه المدرسة' USING ERRCODE = '42501';
    END IF;

    SELECT d.data INTO stored FROM public.norvo_documents d
    WHERE d.path = 'marks/' || p_mark_document_id
    FOR UPDATE;
    IF stored IS NULL OR jsonb_typeof(stored) <> 'object' OR stored -> '_deleted' = 'true'::jsonb THEN
        RAISE EXCEPTION 'سجل الدرجات غير موجود' USING ERRCODE = '22023';
    END IF;
    IF norvo_committee.text_of(stored, 'studentId') <> student THEN
        RAISE EXCEPTION 'سجل الدرجات هذا لطالب آخر' USING ERRCODE = '22023';
    END IF;

    in_map := jsonb_typeof(stored -> 'marks') = 'object';
    vals := CASE WHEN in_map THEN stored -> 'marks' ELSE stored END;
    decided := coalesce(vals -> 'decisionApplied' = 'true'::jsonb, false);

    IF coalesce(p_enable, false) THEN
        original := CASE WHEN decided THEN coalesce(norvo_decision.whole(vals -> 'decisionOriginalFinalAverage'),
                                                    norvo_decision.whole(vals -> 'finalAverage'))
                         ELSE norvo_decision.whole(vals -> 'finalAverage') END;
        IF original IS NULL THEN
            RAISE EXCEPTION 'لا توجد درجة نهائية لهذه المادة' USING ERRCODE = '22023';
        END IF;
        IF original >= 50 THEN
            RAISE EXCEPTION 'المادة ناجحة ولا يطبق عليها القرار' USING ERRCODE = '22023';
        END IF;
        IF p_original_final IS DISTINCT FROM original THEN
            RAISE EXCEPTION 'الدرجة الأصلية لا تطابق سجل الدرجات' USING ERRCODE = '22023';
        END IF;
        IF p_decision_final IS DISTINCT FROM 50 THEN
            RAISE EXCEPTION 'درجة القرار يجب أن تكون 50' USING ERRCODE = '22023';
        END IF;
        IF p_points IS DISTINCT FROM 50 - original THEN
            RAISE EXCEPTION 'درجات القرار لا تطابق ما تحتاجه المادة للوصول إلى 50' USING ERRCODE = '22023';
        END IF;
        vals := vals || jsonb_build_object(
            'decisionApplied', true,
            'decisionOriginalFinalAverage', original,
            'decisionFinalAverage', 50,
            'decisionPointsApplied', p_points,
            'decisionStoredFinalAverage',
                CASE WHEN decided THEN coalesce(vals -> 'decisionStoredFinalAverage', to_jsonb(original))
                     ELSE vals -> 'finalAverage' END,
            'decisionAcademicYear', btrim(coalesce(p_academic_year, '')),
            'decisionAppliedAt', now_text,
            'finalAverage', 50,
            'level', 'مقبول');
    ELSE
        IF p_original_final IS NOT NULL OR p_decision_final IS NOT NULL OR coalesce(p_points, 0) <> 0 THEN
            RAISE EXCEPTION 'إلغاء القرار لا يحمل درجات' USING ERRCODE = '22023';
        END IF;
        IF decided THEN
            restored := coalesce(vals -> 'decisionStoredFinalAverage', vals -> 'decisionOriginalFinalAverage');
            restored_whole := norvo_decision.whole(restored);
            vals := vals - value_fields - 'finalAverage' - 'level' || jsonb_build_object('decisionApplied', false);
            IF restored_whole IS NOT NULL THEN
                vals := vals || jsonb_build_object('finalAverage', restored,
                                                   'level', norvo_decision.level_word(restored_whole));
            END IF;
        ELSIF NOT (in_map AND coalesce(stored -> 'decisionApplied' = 'true'::jsonb, false)) THEN
            RETURN; -- nothing decided here
        END IF;
    END IF;

    IF in_map THEN
        stored := stored || jsonb_build_object('marks', vals);
        -- A decision flag left at the top level would keep the record decided for its readers.
        IF NOT coalesce(p_enable, false) AND coalesce(stored -> 'decisionApplied' = 'true'::jsonb, false) THEN
            stored := stored || jsonb_build_object('decisionApplied', false);
        END IF;
    ELSE
        stored := vals;
    END IF;
    PERFORM norvo_access.trusted_store('marks', p_mark_document_id, stored);
END
$$;

-- One decision at a time would let a student's decisions together pass the budget.
DROP FUNCTION IF EXISTS public.norvo_exam_decision_write(text, text, text, boolean, integer, integer, integer, text);

-- The settings of a school and year as the decision screens use them: points and maximum subjects
-- when stored as whole numbers above 0, else the screens' start values 10 and 2.
CREATE OR REPLACE FUNCTION norvo_decision.budget(p_school_id text, p_academic_year text,
                                                 OUT points integer, OUT max_subjects integer)
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    settings jsonb;
BEGIN
    SELECT d.data INTO settings FROM public.norvo_documents d
    WHERE d.path = 'exam_committee_messages/decision_settings_' || p_school_id || '_'
                   || regexp_replace(coalesce(p_academic_year, ''), '[^0-9A-Za-z_-]', '_', 'g')
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
    points := norvo_decision.whole(settings -> 'decisionPoints');
    max_subjects := norvo_decision.whole(settings -> 'decisionMaxSubjects');
    points := CASE WHEN points > 0 THEN points ELSE 10 END;
    max_subjects := CASE WHEN max_subjects > 0 THEN max_subjects ELSE 2 END;
END
$$;

-- Writes the decisions on the marks records of student p_student_id of school p_school_id, in the
-- order given, all or none. p_decisions is a list of {markDocumentId, enable, originalFinal,
-- decisionFinal, points}: an application with the original final, 50 and the points that subject
-- needs, or a removal with null finals and 0 points (each checked as the record stands then).
-- Checked together against the settings of the school and year: the points the applications grant
-- stay within the budget, and a student with an application has no more failing subjects than the
-- maximum (counted once the removals are made: its subjects under 50, a decided one by its decided
-- final, each applied one counting as failing). Refuses, with nothing written, a caller that is not
-- an active exam committee member of the school and any set that breaks a check.
CREATE OR REPLACE FUNCTION public.norvo_exam_decision_write(p_school_id text, p_student_id text,
                                                            p_academic_year text, p_decisions jsonb) RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    school text := btrim(coalesce(p_school_id, ''));
    student text := btrim(coalesce(p_student_id, ''));
    profile jsonb;
    decision jsonb;
    enable boolean;
    granted integer := 0;
    applied text[] := '{}';
    budget record;
    failing integer;
BEGIN
    profile := norvo_committee.profile_of(who ->> 'uid');
    IF profile IS NOT NULL AND lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف ولا يمكنه تطبيق القرار' USING ERRCODE = '42501';
    END IF;
    IF profile IS NULL OR who ->> 'role' IS DISTINCT FROM 'examCommittee'
       OR btrim(coalesce(profile ->> 'role', '')) <> 'examCommittee' THEN
        RAISE EXCEPTION 'قرار اللجنة متاح للجنة الامتحانات فقط' USING ERRCODE = '42501';
    END IF;
    IF school = '' THEN
        RAISE EXCEPTION 'معرف المدرسة مطلوب' USING ERRCODE = '22023';
    END IF;
    IF NOT school = ANY (norvo_committee.schools_of(profile)) THEN
        RAISE EXCEPTION 'هذه المدرسة ليست ضمن مدارس حسابك' USING ERRCODE = '42501';
    END IF;
    IF jsonb_typeof(p_decisions) IS DISTINCT FROM 'array' OR jsonb_array_length(p_decisions) = 0 THEN
        RAISE EXCEPTION 'لا توجد قرارات للحفظ' USING ERRCODE = '22023';
    END IF;
    IF jsonb_array_length(p_decisions) > 200 THEN
        RAISE EXCEPTION 'عدد القرارات كبير جداً' USING ERRCODE = '22023';
    END IF;

    FOR decision IN SELECT e FROM jsonb_array_elements(p_decisions) e LOOP
        IF jsonb_typeof(decision) IS DISTINCT FROM 'object' OR jsonb_typeof(decision -> 'enable') IS DISTINCT FROM 'boolean'
           OR jsonb_typeof(decision -> 'markDocumentId') IS DISTINCT FROM 'string'
           OR coalesce(jsonb_typeof(decision -> 'originalFinal'), 'null') NOT IN ('null', 'number')
           OR coalesce(jsonb_typeof(decision -> 'decisionFinal'), 'null') NOT IN ('null', 'number')
           OR coalesce(jsonb_typeof(decision -> 'points'), 'null') NOT IN ('null', 'number')
           OR EXISTS (SELECT 1 FROM (VALUES ('originalFinal'), ('decisionFinal'), ('points')) k(key)
                      WHERE jsonb_typeof(decision -> k.key) = 'number'
                        AND ((decision ->> k.key)::numeric <> trunc((decision ->> k.key)::numeric)
                             OR abs((decision ->> k.key)::numeric) > 1000)) THEN
            RAISE EXCEPTION 'قرار غير صالح' USING ERRCODE = '22023';
        END IF;
        enable := (decision -> 'enable') = 'true'::jsonb;
        PERFORM norvo_decision.write_one(decision ->> 'markDocumentId', school, student, enable,
                                         (decision ->> 'originalFinal')::integer, (decision ->> 'decisionFinal')::integer,
                                         coalesce((decision ->> 'points')::integer, 0), p_academic_year);
        IF enable THEN
            granted := granted + (decision ->> 'points')::integer;
            IF NOT (decision ->> 'markDocumentId') = ANY (applied) THEN
                applied := applied || (decision ->> 'markDocumentId');
            END IF;
        END IF;
    END LOOP;

    IF cardinality(applied) = 0 THEN
        RETURN;
    END IF;
    budget := norvo_decision.budget(school, p_academic_year);
    IF granted > budget.points THEN
        RAISE EXCEPTION 'درجات القرار للطالب (%) تتجاوز رصيد القرار (%)', granted, budget.points
            USING ERRCODE = '42501';
    END IF;
    SELECT count(*) INTO failing
    FROM public.norvo_documents d
    CROSS JOIN LATERAL (SELECT CASE WHEN jsonb_typeof(d.data -> 'marks') = 'object' THEN d.data -> 'marks'
                                    ELSE d.data END AS vals) v
    WHERE d.collection_path = 'marks'
      AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('studentId', student)
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
      AND NOT d.document_id = ANY (applied)
      AND CASE WHEN coalesce(v.vals -> 'decisionApplied' = 'true'::jsonb, false)
               THEN coalesce(norvo_decision.whole(v.vals -> 'decisionFinalAverage'),
                             norvo_decision.whole(v.vals -> 'finalAverage'))
               ELSE norvo_decision.whole(v.vals -> 'finalAverage') END < 50;
    failing := failing + cardinality(applied);
    IF failing > budget.max_subjects THEN
        RAISE EXCEPTION 'الطالب راسب في % مواد، والقرار محدد بحد أقصى % مواد؛ لذلك لا يطبق عليه القرار.',
            failing, budget.max_subjects USING ERRCODE = '42501';
    END IF;
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_decision FROM PUBLIC;
REVOKE ALL ON FUNCTION public.norvo_exam_decision_write(text, text, text, jsonb) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_exam_decision_write(text, text, text, jsonb) TO authenticated, service_role;
