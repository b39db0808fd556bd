-- School transport: the drivers of the contractors, the students' links to them, and the removal of
-- drivers and contractors. Drivers and links are documents (transport_drivers, transport_assignments)
-- so that the change feed carries them, but the client never writes them: only the procedures
-- below do, each after checking its caller:
--   * a contractor acts only under its own contractorId (its transport_contractors record names
--     its uid) and only at schools both its profile and that record list;
--   * norvo_transport_driver_students serves the driver itself or the driver's contractor;
--   * norvo_manage_transport_contractor serves a manager of the school, for a contractor (and a
--     transfer target) that serves that school.
-- A refused call raises its message and changes nothing. No procedure stores or returns a
-- password.
CREATE SCHEMA IF NOT EXISTS norvo_transport;
REVOKE ALL ON SCHEMA norvo_transport FROM PUBLIC;

-- The students' home points (pick-up and drop-off), by student id; written by the student's own
-- home-point procedure, read by the drivers' student lists.
CREATE TABLE IF NOT EXISTS norvo_local.transport_student_homes (
    student_id text PRIMARY KEY,
    latitude double precision NOT NULL,
    longitude double precision NOT NULL,
    updated_at timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON norvo_local.transport_student_homes FROM PUBLIC;

-- Trimmed text of a field; the empty text for a missing or null one. No SET clause, so that the
-- lists' queries inline it rather than call it per row and field (it names only built-ins, which
-- pg_catalog resolves before any search path).
CREATE OR REPLACE FUNCTION norvo_transport.text_of(p_data jsonb, p_key text) RETURNS text
    LANGUAGE sql IMMUTABLE PARALLEL SAFE
AS $$ SELECT pg_catalog.btrim(COALESCE(p_data OPERATOR(pg_catalog.->>) p_key, '')) $$;

-- The schools a record or profile names: its schoolId and the non-empty items of its schoolIds.
CREATE OR REPLACE FUNCTION norvo_transport.schools_of(p_data jsonb) RETURNS text[]
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$
    SELECT coalesce(array_agg(DISTINCT s), '{}') FROM (
        SELECT btrim(e) AS s FROM jsonb_array_elements_text(
            CASE WHEN jsonb_typeof(p_data -> 'schoolIds') = 'array' THEN p_data -> 'schoolIds' ELSE '[]' END) e
        UNION ALL
        SELECT btrim(p_data ->> 'schoolId') WHERE jsonb_typeof(p_data -> 'schoolId') = 'string'
    ) x WHERE s <> ''
$$;

-- The stored, not deleted data of a document, or NULL.
CREATE OR REPLACE FUNCTION norvo_transport.doc(p_collection text, p_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT d.data FROM public.norvo_documents d
    WHERE d.path = p_collection || '/' || p_id AND jsonb_typeof(d.data) = 'object'
      AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
$$;

-- The document of an id a caller sent, or NULL: also for a blank id and for one that would reach
-- below the collection.
CREATE OR REPLACE FUNCTION norvo_transport.doc_by_id(p_collection text, p_id text) RETURNS jsonb
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT CASE WHEN p_id = '' OR position('/' in p_id) > 0 THEN NULL ELSE norvo_transport.doc(p_collection, p_id) END $$;

CREATE OR REPLACE FUNCTION norvo_transport.now_text() RETURNS text
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') $$;

-- The signed-in caller's active users profile, with its uid under "_uid"; raises for anyone else.
CREATE OR REPLACE FUNCTION norvo_transport.active_profile() RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    uid text := norvo_access.caller() ->> 'uid';
    profile jsonb;
BEGIN
    IF uid IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    profile := coalesce(norvo_transport.doc('users', uid), (
        SELECT d.data FROM public.norvo_documents d
        WHERE d.collection_path = 'users' AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', uid)
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
        ORDER BY d.created_at LIMIT 1));
    IF profile IS NULL OR jsonb_typeof(profile) <> 'object' THEN
        RAISE EXCEPTION 'تعذر تحديد صلاحية الحساب الحالي' USING ERRCODE = '42501';
    END IF;
    IF lower(coalesce(profile ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'هذا الحساب موقوف' USING ERRCODE = '42501';
    END IF;
    RETURN profile || jsonb_build_object('_uid', uid);
END
$$;

-- The record of the contractor the caller acts as, at the school; raises unless the caller is that
-- contractor and the school is one of its own. The profile's contractorId alone is not enough: a
-- user may change that field of its own profile, but not the contractor record.
CREATE OR REPLACE FUNCTION norvo_transport.acting_contractor(p_school_id text, p_contractor_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.active_profile();
    school text := btrim(coalesce(p_school_id, ''));
    contractor text := btrim(coalesce(p_contractor_id, ''));
    rec jsonb;
BEGIN
    IF norvo_transport.text_of(profile, 'role') <> 'contractor' THEN
        RAISE EXCEPTION 'هذه العملية متاحة لمتعهد النقل فقط' USING ERRCODE = '42501';
    END IF;
    IF contractor = '' OR norvo_transport.text_of(profile, 'contractorId') <> contractor THEN
        RAISE EXCEPTION 'لا يمكنك العمل باسم متعهد آخر' USING ERRCODE = '42501';
    END IF;
    rec := norvo_transport.doc('transport_contractors', contractor);
    IF rec IS NULL OR norvo_transport.text_of(rec, 'uid') <> profile ->> '_uid' THEN
        RAISE EXCEPTION 'لا يمكنك العمل باسم متعهد آخر' USING ERRCODE = '42501';
    END IF;
    IF lower(coalesce(rec ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'حساب المتعهد موقوف' USING ERRCODE = '42501';
    END IF;
    IF school = '' OR NOT school = ANY (norvo_transport.schools_of(profile))
       OR NOT school = ANY (norvo_transport.schools_of(rec)) THEN
        RAISE EXCEPTION 'هذه المدرسة ليست ضمن مدارس المتعهد' USING ERRCODE = '42501';
    END IF;
    RETURN rec || jsonb_build_object('contractorId', contractor, '_uid', profile ->> '_uid');
END
$$;

-- A driver of the contractor at the school, with its id under driverId; raises otherwise.
CREATE OR REPLACE FUNCTION norvo_transport.contractor_driver(p_school_id text, p_contractor_id text, p_driver_id text,
                                                            p_refusal text DEFAULT 'السائق ليس من سائقي المتعهد في هذه المدرسة')
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    id text := btrim(coalesce(p_driver_id, ''));
    driver jsonb;
BEGIN
    driver := norvo_transport.doc_by_id('transport_drivers', id);
    IF driver IS NULL OR norvo_transport.text_of(driver, 'contractorId') <> btrim(coalesce(p_contractor_id, ''))
       OR norvo_transport.text_of(driver, 'schoolId') <> btrim(coalesce(p_school_id, '')) THEN
        RAISE EXCEPTION '%', p_refusal USING ERRCODE = '42501';
    END IF;
    RETURN driver || jsonb_build_object('driverId', id);
END
$$;

-- A manager of the school; raises for anyone else.
CREATE OR REPLACE FUNCTION norvo_transport.school_manager(p_school_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.active_profile();
    school text := btrim(coalesce(p_school_id, ''));
BEGIN
    IF norvo_transport.text_of(profile, 'role') <> 'manager' THEN
        RAISE EXCEPTION 'إدارة المتعهدين متاحة لمدير المدرسة فقط' USING ERRCODE = '42501';
    END IF;
    IF school = '' OR NOT (norvo_access.caller() -> 'schools') ? school THEN
        RAISE EXCEPTION 'هذه المدرسة ليست ضمن مدارسك' USING ERRCODE = '42501';
    END IF;
    RETURN profile;
END
$$;

-- Marks the users profile of an account inactive (a removed driver or contractor can no longer
-- sign in to its role); nothing when it has none.
CREATE OR REPLACE FUNCTION norvo_transport.deactivate_profile(p_uid text) RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb;
BEGIN
    IF btrim(coalesce(p_uid, '')) = '' THEN
        RETURN;
    END IF;
    profile := norvo_transport.doc('users', btrim(p_uid));
    IF profile IS NOT NULL THEN
        PERFORM norvo_access.trusted_store('users', btrim(p_uid), profile
            || jsonb_build_object('isActive', false, 'updatedAt', norvo_transport.now_text()));
    END IF;
END
$$;

-- Stores the changes, with a fresh updatedAt, over every document of the collection whose data
-- contains p_match, each row locked; the number changed.
CREATE OR REPLACE FUNCTION norvo_transport.store_over(p_collection text, p_match jsonb, p_changes jsonb) RETURNS integer
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    item record;
    n integer := 0;
BEGIN
    FOR item IN SELECT d.document_id, d.data FROM public.norvo_documents d
                WHERE d.collection_path = p_collection AND d.data OPERATOR(norvo_access.@>) p_match
                FOR UPDATE LOOP
        PERFORM norvo_access.trusted_store(p_collection, item.document_id, item.data || p_changes
            || jsonb_build_object('updatedAt', norvo_transport.now_text()));
        n := n + 1;
    END LOOP;
    RETURN n;
END
$$;

-- Ends the links of the students linked to a driver (transportEnabled false; the rest of each link,
-- its fee among it, stays); the number of links ended.
CREATE OR REPLACE FUNCTION norvo_transport.unlink_driver_students(p_driver_id text) RETURNS integer
    LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT norvo_transport.store_over('transport_assignments',
                                      jsonb_build_object('driverId', p_driver_id, 'transportEnabled', true),
                                      jsonb_build_object('transportEnabled', false))
$$;

-- Moves the students linked to one driver to another of the same contractor; the number moved.
CREATE OR REPLACE FUNCTION norvo_transport.move_driver_students(p_source jsonb, p_target jsonb) RETURNS integer
    LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT norvo_transport.store_over('transport_assignments',
        jsonb_build_object('driverId', p_source ->> 'driverId', 'transportEnabled', true),
        jsonb_build_object('driverId', p_target ->> 'driverId', 'driverName', norvo_transport.text_of(p_target, 'fullName'),
                           'driverUid', norvo_transport.text_of(p_target, 'uid')))
$$;

-- Removes a driver's record and closes its account's profile.
CREATE OR REPLACE FUNCTION norvo_transport.remove_driver(p_driver jsonb) RETURNS void
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
BEGIN
    DELETE FROM public.norvo_documents d WHERE d.path = 'transport_drivers/' || (p_driver ->> 'driverId');
    PERFORM norvo_transport.deactivate_profile(p_driver ->> 'uid');
END
$$;

-- A student list row: the home point of the student, when it has one.
CREATE OR REPLACE FUNCTION norvo_transport.home_of(p_student_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce((SELECT jsonb_build_object('homeLatitude', h.latitude, 'homeLongitude', h.longitude)
                     FROM norvo_local.transport_student_homes h WHERE h.student_id = p_student_id), '{}'::jsonb)
$$;

-- Creates a driver of the contractor at the school for a sign-in account made just before (p_uid,
-- whose e-mail is the user name at a sign-in domain): the driver record and the account's users
-- profile, in one transaction; answers {"driverId"}. An account that has a profile already never
-- becomes a driver. p_password is accepted for older clients and ignored.
CREATE OR REPLACE FUNCTION public.norvo_transport_create_driver(p_school_id text, p_contractor_id text, p_full_name text,
                                                                p_phone text, p_vehicle_number text, p_vehicle_type text,
                                                                p_photo_url text, p_uid text, p_username text,
                                                                p_password text DEFAULT NULL)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    school text := btrim(p_school_id);
    uid text := lower(btrim(coalesce(p_uid, '')));
    username text := lower(btrim(coalesce(p_username, '')));
    full_name text := btrim(coalesce(p_full_name, ''));
    account_email text;
    school_name text;
    driver_id text;
    now_text text := norvo_transport.now_text();
BEGIN
    IF full_name = '' THEN
        RAISE EXCEPTION 'اسم السائق مطلوب' USING ERRCODE = '22023';
    END IF;
    IF username !~ '^[a-z0-9][a-z0-9._-]*$' THEN
        RAISE EXCEPTION 'اسم المستخدم غير صالح' USING ERRCODE = '22023';
    END IF;
    IF uid !~ '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' THEN
        RAISE EXCEPTION 'معرّف حساب السائق غير صالح' USING ERRCODE = '22023';
    END IF;
    SELECT u.email INTO account_email FROM norvo_auth.users u WHERE u.id = uid::uuid;
    IF account_email IS NULL OR split_part(account_email, '@', 1) <> username
       OR NOT EXISTS (SELECT 1 FROM norvo_access.sign_in_domains s WHERE s.domain = split_part(account_email, '@', 2)) THEN
        RAISE EXCEPTION 'حساب الدخول لا يطابق اسم المستخدم' USING ERRCODE = '42501';
    END IF;
    -- Serialise creations for one account, then refuse any account that is somebody already.
    PERFORM pg_advisory_xact_lock(hashtext('norvo_transport_create_driver:' || uid));
    IF EXISTS (SELECT 1 FROM public.norvo_documents d
               WHERE d.collection_path = 'users'
                 AND (d.document_id = uid OR d.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', uid))) THEN
        RAISE EXCEPTION 'هذا الحساب مستخدم من قبل ولا يمكن جعله حساب سائق' USING ERRCODE = '42501';
    END IF;
    IF EXISTS (SELECT 1 FROM public.norvo_documents d
               WHERE d.collection_path = 'users' AND lower(btrim(d.data ->> 'username')) = username) THEN
        RAISE EXCEPTION 'اسم المستخدم مستخدم لحساب آخر' USING ERRCODE = '23505';
    END IF;

    school_name := coalesce(nullif(norvo_transport.text_of(norvo_transport.doc('schools', school), 'name'), ''),
                            norvo_transport.text_of(norvo_transport.doc('schools', school), 'schoolName'));
    -- The id the client's own documents get: the time in microseconds, free in the collection.
    driver_id := (floor(extract(epoch FROM clock_timestamp()) * 1000000))::bigint::text;
    WHILE EXISTS (SELECT 1 FROM public.norvo_documents d WHERE d.path = 'transport_drivers/' || driver_id) LOOP
        driver_id := (driver_id::bigint + 1)::text;
    END LOOP;

    PERFORM norvo_access.trusted_store('transport_drivers', driver_id, jsonb_build_object(
        'driverId', driver_id, 'schoolId', school, 'schoolName', school_name,
        'contractorId', contractor ->> 'contractorId', 'contractorUid', contractor ->> '_uid',
        'fullName', full_name, 'phone', btrim(coalesce(p_phone, '')),
        'vehicleType', btrim(coalesce(p_vehicle_type, '')), 'vehicleNumber', btrim(coalesce(p_vehicle_number, '')),
        'photoUrl', btrim(coalesce(p_photo_url, '')), 'uid', uid, 'username', username, 'email', account_email,
        'isActive', true, 'createdAt', now_text, 'updatedAt', now_text));
    PERFORM norvo_access.trusted_store('users', uid, jsonb_build_object(
        'uid', uid, 'role', 'driver', 'username', username, 'email', account_email,
        'fullName', full_name, 'name', full_name,
        'driverId', driver_id, 'contractorId', contractor ->> 'contractorId',
        'schoolId', school, 'schoolName', school_name, 'schoolIds', jsonb_build_array(school),
        'isActive', true, 'mustChangePassword', false, 'createdAt', now_text, 'updatedAt', now_text));
    RETURN jsonb_build_object('driverId', driver_id);
END
$$;

-- The contractor's drivers at the school, oldest first.
CREATE OR REPLACE FUNCTION public.norvo_transport_contractor_drivers_v2(p_school_id text, p_contractor_id text)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
BEGIN
    RETURN (SELECT coalesce(jsonb_agg(jsonb_build_object(
                'driverId', d.document_id, 'fullName', norvo_transport.text_of(d.data, 'fullName'),
                'phone', norvo_transport.text_of(d.data, 'phone'),
                'vehicleType', norvo_transport.text_of(d.data, 'vehicleType'),
                'vehicleNumber', norvo_transport.text_of(d.data, 'vehicleNumber'),
                'username', norvo_transport.text_of(d.data, 'username'))
            ORDER BY d.created_at, d.document_id), '[]'::jsonb)
            FROM public.norvo_documents d
            WHERE d.collection_path = 'transport_drivers'
              AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('contractorId', contractor ->> 'contractorId',
                                                                     'schoolId', btrim(p_school_id))
              AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb);
END
$$;

-- Every student of the school with its transport link (whichever contractor holds it), by name.
-- Built as json, not jsonb: for a school's thousands of rows the binary form costs several times
-- more to build than the client gains.
DROP FUNCTION IF EXISTS public.norvo_transport_school_students(text, text);
CREATE OR REPLACE FUNCTION public.norvo_transport_school_students(p_school_id text, p_contractor_id text)
    RETURNS json
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
BEGIN
    RETURN (SELECT coalesce(json_agg(r.row ORDER BY r.name, r.id), '[]'::json) FROM (
        SELECT s.document_id AS id,
               coalesce(nullif(norvo_transport.text_of(s.data, 'fullName'), ''), norvo_transport.text_of(s.data, 'name')) AS name,
               json_build_object(
                   'studentId', s.document_id,
                   'fullName', coalesce(nullif(norvo_transport.text_of(s.data, 'fullName'), ''),
                                        norvo_transport.text_of(s.data, 'name')),
                   'gradeId', norvo_transport.text_of(s.data, 'gradeId'),
                   'gradeName', norvo_transport.text_of(s.data, 'gradeName'),
                   'sectionId', norvo_transport.text_of(s.data, 'sectionId'),
                   'sectionName', norvo_transport.text_of(s.data, 'sectionName'),
                   'transportEnabled', coalesce(a.data -> 'transportEnabled' = 'true'::jsonb, false),
                   'assignmentContractorId', CASE WHEN a.data -> 'transportEnabled' = 'true'::jsonb
                                                  THEN norvo_transport.text_of(a.data, 'contractorId') ELSE '' END,
                   'driverId', CASE WHEN a.data -> 'transportEnabled' = 'true'::jsonb
                                    THEN norvo_transport.text_of(a.data, 'driverId') ELSE '' END,
                   'driverName', CASE WHEN a.data -> 'transportEnabled' = 'true'::jsonb
                                      THEN norvo_transport.text_of(a.data, 'driverName') ELSE '' END) AS row
        FROM public.norvo_documents s
        LEFT JOIN public.norvo_documents a
               ON a.path = 'transport_assignments/' || s.document_id
              AND a.data ->> 'schoolId' = btrim(p_school_id)
              AND coalesce(a.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
        WHERE s.collection_path = 'students'
          AND s.data OPERATOR(norvo_access.@>) jsonb_build_object('schoolId', btrim(p_school_id))
          AND coalesce(s.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb) r);
END
$$;

-- The students linked to a driver, with their home points, by name.
CREATE OR REPLACE FUNCTION norvo_transport.driver_student_rows(p_driver_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT coalesce(jsonb_agg(jsonb_build_object(
               'studentId', a.document_id,
               'studentName', norvo_transport.text_of(a.data, 'studentName'),
               'gradeName', norvo_transport.text_of(a.data, 'gradeName'),
               'sectionName', norvo_transport.text_of(a.data, 'sectionName'))
               || norvo_transport.home_of(a.document_id)
           ORDER BY norvo_transport.text_of(a.data, 'studentName'), a.document_id), '[]'::jsonb)
    FROM public.norvo_documents a
    WHERE a.collection_path = 'transport_assignments'
      AND a.data OPERATOR(norvo_access.@>) jsonb_build_object('driverId', p_driver_id, 'transportEnabled', true)
      AND coalesce(a.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
$$;

CREATE OR REPLACE FUNCTION public.norvo_transport_contractor_driver_students(p_school_id text, p_contractor_id text,
                                                                             p_driver_id text)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    driver jsonb := norvo_transport.contractor_driver(p_school_id, contractor ->> 'contractorId', p_driver_id);
BEGIN
    RETURN norvo_transport.driver_student_rows(driver ->> 'driverId');
END
$$;

-- The students of a driver, for the driver itself or for the driver's contractor.
CREATE OR REPLACE FUNCTION public.norvo_transport_driver_students(p_driver_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.active_profile();
    id text := btrim(coalesce(p_driver_id, ''));
    driver jsonb;
BEGIN
    driver := norvo_transport.doc_by_id('transport_drivers', id);
    IF driver IS NULL THEN
        RAISE EXCEPTION 'السائق غير موجود' USING ERRCODE = '42501';
    END IF;
    IF norvo_transport.text_of(profile, 'role') = 'driver' THEN
        IF norvo_transport.text_of(driver, 'uid') <> profile ->> '_uid' THEN
            RAISE EXCEPTION 'لا يمكنك عرض طلاب سائق آخر' USING ERRCODE = '42501';
        END IF;
    ELSIF norvo_transport.text_of(profile, 'role') = 'contractor' THEN
        PERFORM norvo_transport.acting_contractor(driver ->> 'schoolId', driver ->> 'contractorId');
    ELSE
        RAISE EXCEPTION 'طلاب السائق متاحون للسائق ومتعهده فقط' USING ERRCODE = '42501';
    END IF;
    RETURN norvo_transport.driver_student_rows(id);
END
$$;

-- Links a student of the school to one of the contractor's drivers there, or changes its driver.
-- The link keeps what it holds besides (the fee among it); a student held by another contractor
-- stays with it.
CREATE OR REPLACE FUNCTION public.norvo_transport_assign_student(p_school_id text, p_contractor_id text,
                                                                 p_student_id text, p_driver_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    driver jsonb := norvo_transport.contractor_driver(p_school_id, contractor ->> 'contractorId', p_driver_id);
    student_id text := btrim(coalesce(p_student_id, ''));
    student jsonb;
    link jsonb;
    now_text text := norvo_transport.now_text();
BEGIN
    student := norvo_transport.doc_by_id('students', student_id);
    IF student IS NULL OR norvo_transport.text_of(student, 'schoolId') <> btrim(p_school_id) THEN
        RAISE EXCEPTION 'الطالب ليس من طلاب هذه المدرسة' USING ERRCODE = '42501';
    END IF;
    SELECT d.data INTO link FROM public.norvo_documents d WHERE d.path = 'transport_assignments/' || student_id FOR UPDATE;
    IF jsonb_typeof(link) IS DISTINCT FROM 'object' THEN
        link := '{}'::jsonb;
    END IF;
    IF link -> 'transportEnabled' = 'true'::jsonb AND norvo_transport.text_of(link, 'contractorId') <> ''
       AND norvo_transport.text_of(link, 'contractorId') <> contractor ->> 'contractorId' THEN
        RAISE EXCEPTION 'الطالب مرتبط بمتعهد آخر' USING ERRCODE = '42501';
    END IF;
    PERFORM norvo_access.trusted_store('transport_assignments', student_id, (link - '_deleted') || jsonb_build_object(
        'studentId', student_id, 'schoolId', btrim(p_school_id),
        'studentName', coalesce(nullif(norvo_transport.text_of(student, 'fullName'), ''), norvo_transport.text_of(student, 'name')),
        'gradeName', norvo_transport.text_of(student, 'gradeName'),
        'sectionName', norvo_transport.text_of(student, 'sectionName'),
        'transportEnabled', true,
        'contractorId', contractor ->> 'contractorId', 'contractorUid', contractor ->> '_uid',
        'driverId', driver ->> 'driverId', 'driverName', norvo_transport.text_of(driver, 'fullName'),
        'driverUid', norvo_transport.text_of(driver, 'uid'),
        'createdAt', coalesce(link -> 'createdAt', to_jsonb(now_text)), 'updatedAt', now_text));
END
$$;

-- Ends a student's link to the contractor's transport (transportEnabled false, the rest kept). A
-- student without a link has nothing to end; one held by another contractor is refused.
CREATE OR REPLACE FUNCTION public.norvo_transport_remove_student(p_school_id text, p_contractor_id text,
                                                                 p_student_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    student_id text := btrim(coalesce(p_student_id, ''));
    link jsonb;
BEGIN
    IF student_id = '' OR position('/' in student_id) > 0 THEN
        RAISE EXCEPTION 'تعذر تحديد الطالب' USING ERRCODE = '22023';
    END IF;
    SELECT d.data INTO link FROM public.norvo_documents d WHERE d.path = 'transport_assignments/' || student_id FOR UPDATE;
    IF link IS NULL OR jsonb_typeof(link) <> 'object' OR link -> 'transportEnabled' IS DISTINCT FROM 'true'::jsonb THEN
        RETURN;
    END IF;
    IF norvo_transport.text_of(link, 'schoolId') <> btrim(p_school_id)
       OR norvo_transport.text_of(link, 'contractorId') <> contractor ->> 'contractorId' THEN
        RAISE EXCEPTION 'الطالب مرتبط بمتعهد آخر' USING ERRCODE = '42501';
    END IF;
    PERFORM norvo_access.trusted_store('transport_assignments', student_id,
        link || jsonb_build_object('transportEnabled', false, 'updatedAt', norvo_transport.now_text()));
END
$$;

-- Removes a driver of the contractor: "delete" ends its students' links, "transfer_delete" moves
-- them to another of the contractor's drivers at the school first. Answers {"affectedStudents"}.
CREATE OR REPLACE FUNCTION public.norvo_transport_manage_driver(p_action text, p_school_id text, p_contractor_id text,
                                                                p_driver_id text, p_target_driver_id text)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    driver jsonb;
    target jsonb;
    n integer;
BEGIN
    IF p_action IS NULL OR p_action NOT IN ('delete', 'transfer_delete') THEN
        RAISE EXCEPTION 'إجراء غير معروف على السائق' USING ERRCODE = '22023';
    END IF;
    driver := norvo_transport.contractor_driver(p_school_id, contractor ->> 'contractorId', p_driver_id);
    PERFORM 1 FROM public.norvo_documents d WHERE d.path = 'transport_drivers/' || (driver ->> 'driverId') FOR UPDATE;
    IF p_action = 'delete' THEN
        n := norvo_transport.unlink_driver_students(driver ->> 'driverId');
    ELSE
        target := norvo_transport.contractor_driver(p_school_id, contractor ->> 'contractorId', p_target_driver_id,
                                                    'السائق الجديد ليس من سائقي المتعهد في هذه المدرسة');
        IF target ->> 'driverId' = driver ->> 'driverId' THEN
            RAISE EXCEPTION 'اختر سائقاً آخر لنقل الطلاب إليه' USING ERRCODE = '22023';
        END IF;
        n := norvo_transport.move_driver_students(driver, target);
    END IF;
    PERFORM norvo_transport.remove_driver(driver);
    RETURN jsonb_build_object('affectedStudents', n);
END
$$;

-- Moves every student of one driver to another, then removes the first. Answers {"movedStudents"}.
CREATE OR REPLACE FUNCTION public.norvo_transport_transfer_students_delete_driver(p_school_id text,
                                                                                  p_contractor_id text,
                                                                                  p_source_driver_id text,
                                                                                  p_target_driver_id text)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    source jsonb := norvo_transport.contractor_driver(p_school_id, contractor ->> 'contractorId', p_source_driver_id);
    target jsonb := norvo_transport.contractor_driver(p_school_id, contractor ->> 'contractorId', p_target_driver_id,
                                                      'السائق الجديد ليس من سائقي المتعهد في هذه المدرسة');
    n integer;
BEGIN
    IF target ->> 'driverId' = source ->> 'driverId' THEN
        RAISE EXCEPTION 'اختر سائقاً آخر لنقل الطلاب إليه' USING ERRCODE = '22023';
    END IF;
    n := norvo_transport.move_driver_students(source, target);
    PERFORM norvo_transport.remove_driver(source);
    RETURN jsonb_build_object('movedStudents', n);
END
$$;

-- The manager's actions on a contractor of its school: "rename" (p_new_name), "delete" (the
-- contractor, its drivers and its students' links end) and "transfer" (its drivers and links go to
-- p_target_contractor_id, which must serve the school too, then it is removed). A contractor shared
-- with other schools is not deleted or moved from one school's console.
CREATE OR REPLACE FUNCTION public.norvo_manage_transport_contractor(p_action text, p_school_id text,
                                                                    p_contractor_id text,
                                                                    p_target_contractor_id text DEFAULT NULL,
                                                                    p_new_name text DEFAULT NULL)
    RETURNS jsonb
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    manager jsonb := norvo_transport.school_manager(p_school_id);
    school text := btrim(p_school_id);
    id text := btrim(coalesce(p_contractor_id, ''));
    target_id text := btrim(coalesce(p_target_contractor_id, ''));
    contractor jsonb;
    target jsonb;
    new_name text := btrim(coalesce(p_new_name, ''));
    profile jsonb;
    item record;
    drivers integer := 0;
    links integer := 0;
    now_text text := norvo_transport.now_text();
BEGIN
    IF p_action IS NULL OR p_action NOT IN ('rename', 'delete', 'transfer') THEN
        RAISE EXCEPTION 'إجراء غير معروف على المتعهد' USING ERRCODE = '22023';
    END IF;
    contractor := norvo_transport.doc_by_id('transport_contractors', id);
    IF contractor IS NULL OR NOT school = ANY (norvo_transport.schools_of(contractor)) THEN
        RAISE EXCEPTION 'المتعهد ليس من متعهدي هذه المدرسة' USING ERRCODE = '42501';
    END IF;
    PERFORM 1 FROM public.norvo_documents d WHERE d.path = 'transport_contractors/' || id FOR UPDATE;

    IF p_action = 'rename' THEN
        IF new_name = '' THEN
            RAISE EXCEPTION 'اكتب اسم المتعهد الجديد' USING ERRCODE = '22023';
        END IF;
        PERFORM norvo_access.trusted_store('transport_contractors', id,
            contractor || jsonb_build_object('fullName', new_name, 'updatedAt', now_text));
        profile := norvo_transport.doc('users', norvo_transport.text_of(contractor, 'uid'));
        IF profile IS NOT NULL AND norvo_transport.text_of(profile, 'role') = 'contractor' THEN
            PERFORM norvo_access.trusted_store('users', norvo_transport.text_of(contractor, 'uid'),
                profile || jsonb_build_object('fullName', new_name, 'name', new_name, 'updatedAt', now_text));
        END IF;
        RETURN jsonb_build_object('contractorId', id, 'fullName', new_name);
    END IF;

    IF cardinality(norvo_transport.schools_of(contractor)) > 1 THEN
        RAISE EXCEPTION 'متعاقد مشترك بين عدة مدارس - الربط من مدير النظام' USING ERRCODE = '42501';
    END IF;

    IF p_action = 'transfer' THEN
        target := norvo_transport.doc_by_id('transport_contractors', target_id);
        IF target IS NULL OR NOT school = ANY (norvo_transport.schools_of(target)) THEN
            RAISE EXCEPTION 'المتعهد المستلم ليس من متعهدي هذه المدرسة' USING ERRCODE = '42501';
        END IF;
        IF target_id = id THEN
            RAISE EXCEPTION 'اختر متعهداً آخر لنقل السائقين إليه' USING ERRCODE = '22023';
        END IF;
        FOR item IN SELECT d.document_id, d.data FROM public.norvo_documents d
                    WHERE d.collection_path = 'transport_drivers'
                      AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('contractorId', id)
                    FOR UPDATE LOOP
            PERFORM norvo_access.trusted_store('transport_drivers', item.document_id, item.data || jsonb_build_object(
                'contractorId', target_id, 'contractorUid', norvo_transport.text_of(target, 'uid'), 'updatedAt', now_text));
            profile := norvo_transport.doc('users', norvo_transport.text_of(item.data, 'uid'));
            IF profile IS NOT NULL AND norvo_transport.text_of(profile, 'role') = 'driver' THEN
                PERFORM norvo_access.trusted_store('users', norvo_transport.text_of(item.data, 'uid'),
                    profile || jsonb_build_object('contractorId', target_id, 'updatedAt', now_text));
            END IF;
            drivers := drivers + 1;
        END LOOP;
        -- Every link of the contractor moves; the running ones first, so that they are counted.
        links := norvo_transport.store_over('transport_assignments',
            jsonb_build_object('contractorId', id, 'transportEnabled', true),
            jsonb_build_object('contractorId', target_id, 'contractorUid', norvo_transport.text_of(target, 'uid')));
        PERFORM norvo_transport.store_over('transport_assignments', jsonb_build_object('contractorId', id),
            jsonb_build_object('contractorId', target_id, 'contractorUid', norvo_transport.text_of(target, 'uid')));
    ELSE
        FOR item IN SELECT d.document_id, d.data FROM public.norvo_documents d
                    WHERE d.collection_path = 'transport_drivers'
                      AND d.data OPERATOR(norvo_access.@>) jsonb_build_object('contractorId', id)
                    FOR UPDATE LOOP
            links := links + norvo_transport.unlink_driver_students(item.document_id);
            PERFORM norvo_transport.remove_driver(item.data || jsonb_build_object('driverId', item.document_id));
            drivers := drivers + 1;
        END LOOP;
        -- Links of the contractor left without a driver end too.
        links := links + norvo_transport.store_over('transport_assignments',
            jsonb_build_object('contractorId', id, 'transportEnabled', true), jsonb_build_object('transportEnabled', false));
    END IF;
    DELETE FROM public.norvo_documents d WHERE d.path = 'transport_contractors/' || id;
    PERFORM norvo_transport.deactivate_profile(norvo_transport.text_of(contractor, 'uid'));
    RETURN jsonb_build_object('movedDrivers', drivers, 'affectedStudents', links);
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_transport FROM PUBLIC;
DO $$
DECLARE
    f text;
BEGIN
    FOREACH f IN ARRAY ARRAY[
        'norvo_transport_create_driver(text, text, text, text, text, text, text, text, text, text)',
        'norvo_transport_contractor_drivers_v2(text, text)',
        'norvo_transport_school_students(text, text)',
        'norvo_transport_contractor_driver_students(text, text, text)',
        'norvo_transport_driver_students(text)',
        'norvo_transport_assign_student(text, text, text, text)',
        'norvo_transport_remove_student(text, text, text)',
        'norvo_transport_manage_driver(text, text, text, text, text)',
        'norvo_transport_transfer_students_delete_driver(text, text, text, text)',
        'norvo_manage_transport_contractor(text, text, text, text, text)'] LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION public.%s FROM PUBLIC, anon', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION public.%s TO authenticated, service_role', f);
    END LOOP;
END
$$;

-- Direct reads: the school's manager reads its drivers and links (drivers list, student search);
-- a contractor its own drivers and links; a driver its own record and its students' links. No
-- client writes either collection.
DELETE FROM norvo_access.rules WHERE collection IN ('transport_drivers', 'transport_assignments');
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('transport_drivers', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL, 'the drivers of own schools'),
    ('transport_drivers', 'read', '{contractor}', 'own', '{contractorUid}', NULL, NULL, 'the contractor''s drivers'),
    ('transport_drivers', 'read', '{driver}', 'own', '{uid}', NULL, NULL, 'the driver''s own record'),
    ('transport_assignments', 'read', '{manager}', 'school', '{schoolId}', NULL, NULL,
     'the transport links of the students of own schools'),
    ('transport_assignments', 'read', '{contractor}', 'own', '{contractorUid}', NULL, NULL,
     'the links the contractor holds'),
    ('transport_assignments', 'read', '{driver}', 'own', '{driverUid}', NULL, NULL, 'the links to the driver');
