-- The manager's attendance totals and absence alerts count the daily rows in the database instead
-- of reading every row. Comes after the field indexes (033). The function runs with the caller's rights, so the row rules decide which
-- rows it counts, as they decide which rows a read returns.

-- Per student id (its studentId as text) the numbers of its daily rows ("dailyGeneral") marked
-- "حاضر", "غائب" and "مجاز", as {"<studentId>": [present, absent, excused], ...}: one value, so the
-- cap on the rows of an answer never cuts it short. The rows counted:
--   p_school_ids: a JSON list of school ids; rows whose schoolId (as text) is one of them; null: any;
--   p_student_ids: a JSON list of student ids; rows of those students; null: any;
--   p_status: only rows of that status; null: any.
-- Soft-deleted rows (_deleted true) count nowhere, as no read returns them.
-- Only an active school manager calls it, and only for schools of its own. Compiling the count of
-- a whole school's rows to machine code would take longer than counting them.
CREATE OR REPLACE FUNCTION public.norvo_attendance_counts(p_school_ids jsonb DEFAULT NULL, p_student_ids jsonb DEFAULT NULL,
                                                          p_status text DEFAULT NULL) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY INVOKER SET search_path = '' SET jit = off
    SET plan_cache_mode = force_custom_plan
AS $$
DECLARE
    who jsonb := norvo_access.caller();
    schools text[];
    school_values jsonb[];
    students text[];
    base jsonb := jsonb_build_object('attendanceType', 'dailyGeneral');
    filters jsonb[];
    answer jsonb;
BEGIN
    IF who ->> 'role' IS DISTINCT FROM 'manager' THEN
        RAISE EXCEPTION 'هذه البيانات متاحة لمدير المدرسة فقط.' USING ERRCODE = '42501';
    END IF;
    IF p_school_ids IS NOT NULL THEN
        IF jsonb_typeof(p_school_ids) <> 'array'
           OR EXISTS (SELECT 1 FROM jsonb_array_elements(p_school_ids) e WHERE jsonb_typeof(e) <> 'string') THEN
            RAISE EXCEPTION 'قائمة المدارس غير صالحة.' USING ERRCODE = '22023';
        END IF;
        SELECT coalesce(array_agg(e), '{}') INTO schools FROM jsonb_array_elements_text(p_school_ids) e;
        IF EXISTS (SELECT 1 FROM unnest(schools) s WHERE NOT coalesce(who -> 'schools', '[]'::jsonb) ? s) THEN
            RAISE EXCEPTION 'لا تملك صلاحية الاطلاع على حضور هذه المدرسة.' USING ERRCODE = '42501';
        END IF;
    END IF;
    IF p_student_ids IS NOT NULL THEN
        IF jsonb_typeof(p_student_ids) <> 'array'
           OR EXISTS (SELECT 1 FROM jsonb_array_elements(p_student_ids) e WHERE jsonb_typeof(e) <> 'string') THEN
            RAISE EXCEPTION 'قائمة الطلاب غير صالحة.' USING ERRCODE = '22023';
        END IF;
        SELECT coalesce(array_agg(e), '{}') INTO students FROM jsonb_array_elements_text(p_student_ids) e;
    END IF;
    IF p_status IS NOT NULL THEN
        base := base || jsonb_build_object('status', p_status);
    END IF;

    -- Containment filters the GIN index serves (through the leak-free operator the row policy lets
    -- through): one per school when schools are named, else one. Named students are found through
    -- the index of the studentId text (033_field_indexes.sql) alone, their rows then checked field by
    -- field: beside it the containment would still walk the GIN index over every row of the school.
    -- Each call is planned with its own values, so that the conditions of what is not named fall away.
    IF schools IS NOT NULL THEN
        SELECT coalesce(array_agg(base || jsonb_build_object('schoolId', s)), '{}'), coalesce(array_agg(to_jsonb(s)), '{}')
          INTO filters, school_values FROM unnest(schools) s;
    ELSE
        filters := ARRAY[base];
    END IF;

    -- Only the two texts of each row go on to the grouping, not the row's whole data.
    WITH r AS MATERIALIZED (
        SELECT d.data ->> 'studentId' AS student, d.data ->> 'status' AS status
        FROM public.norvo_documents d
        WHERE d.collection_path = 'attendance'
          AND (students IS NOT NULL OR d.data OPERATOR(norvo_access.@>) ANY (filters))
          AND (students IS NULL
               OR (norvo_access.data_text(d.data, 'studentId') = ANY (students)
                   AND d.data -> 'attendanceType' = '"dailyGeneral"'::jsonb
                   AND (p_status IS NULL OR d.data -> 'status' = to_jsonb(p_status))
                   AND (schools IS NULL OR d.data -> 'schoolId' = ANY (school_values))))
          AND (schools IS NULL OR d.data ->> 'schoolId' = ANY (schools))
          AND d.data -> '_deleted' IS DISTINCT FROM 'true'::jsonb)
    SELECT coalesce(jsonb_object_agg(c.student, jsonb_build_array(c.present, c.absent, c.excused)), '{}'::jsonb)
      INTO answer
    FROM (
        SELECT r.student,
               count(*) FILTER (WHERE r.status = 'حاضر') AS present,
               count(*) FILTER (WHERE r.status = 'غائب') AS absent,
               count(*) FILTER (WHERE r.status = 'مجاز') AS excused
        FROM r WHERE r.student IS NOT NULL
        GROUP BY 1) c;
    RETURN answer;
END
$$;

REVOKE ALL ON FUNCTION public.norvo_attendance_counts(jsonb, jsonb, text) FROM PUBLIC, anon;
GRANT EXECUTE ON FUNCTION public.norvo_attendance_counts(jsonb, jsonb, text) TO authenticated, service_role;
