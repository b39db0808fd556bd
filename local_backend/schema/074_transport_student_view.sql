-- The student's side of school transport: its registration with driver and car, the state of the
-- day's trip with the bus position, the history of its trips and its home point; and the access
-- rows of the transport notice switch and of the drivers' pushes.
--
-- Every procedure here serves the student's own account only (role student, active, the caller's
-- student as the access rules prove it naming the student, and the school one of its profile's): the
-- answers hold the driver's position and phone and the student's home, and the home point steers
-- the driver to a door. A refused call raises its message and changes nothing.

-- The caller's profile when it is the student's own account at the school; raises otherwise.
CREATE OR REPLACE FUNCTION norvo_transport.own_student(p_school_id text, p_student_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.active_profile();
    school text := btrim(coalesce(p_school_id, ''));
    student text := btrim(coalesce(p_student_id, ''));
BEGIN
    IF norvo_transport.text_of(profile, 'role') <> 'student' THEN
        RAISE EXCEPTION 'بيانات النقل هذه متاحة لحساب الطالب نفسه فقط' USING ERRCODE = '42501';
    END IF;
    IF student = '' OR norvo_access.caller() ->> 'studentId' IS DISTINCT FROM student THEN
        RAISE EXCEPTION 'لا يمكنك الوصول إلى بيانات نقل طالب آخر' USING ERRCODE = '42501';
    END IF;
    IF school = '' OR NOT school = ANY (norvo_transport.schools_of(profile)) THEN
        RAISE EXCEPTION 'الطالب ليس من طلاب هذه المدرسة' USING ERRCODE = '42501';
    END IF;
    RETURN profile;
END
$$;

-- A stored instant as the client reads times: UTC ISO-8601 with milliseconds; the empty text for none.
CREATE OR REPLACE FUNCTION norvo_transport.student_view_time(p_at timestamptz) RETURNS text
    LANGUAGE sql STABLE SET search_path = ''
AS $$ SELECT coalesce(to_char(p_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'), '') $$;

-- The student's transport link at the school while it is on, else NULL.
CREATE OR REPLACE FUNCTION norvo_transport.student_link(p_school_id text, p_student_id text) RETURNS jsonb
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = ''
AS $$
    SELECT l FROM (SELECT norvo_transport.doc('transport_assignments', btrim(p_student_id)) AS l) x
    WHERE position('/' in btrim(p_student_id)) = 0
      AND l -> 'transportEnabled' = 'true'::jsonb
      AND norvo_transport.text_of(l, 'schoolId') = btrim(p_school_id)
      AND norvo_transport.text_of(l, 'driverId') <> ''
$$;

-- What info and status both carry: whether the driver shares its position and, only while it
-- does, where it is; and the student's home point when it has one.
CREATE OR REPLACE FUNCTION norvo_transport.student_points(p_driver_id text, p_student_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    pos record;
    answer jsonb := jsonb_build_object('driverLocationActive', false);
BEGIN
    IF coalesce(p_driver_id, '') <> '' THEN
        SELECT l.latitude, l.longitude, l.is_active INTO pos
        FROM norvo_local.transport_driver_locations l WHERE l.driver_id = p_driver_id;
        IF FOUND AND pos.is_active THEN
            answer := jsonb_build_object('driverLocationActive', true,
                                         'driverLatitude', pos.latitude, 'driverLongitude', pos.longitude);
        END IF;
    END IF;
    RETURN answer || norvo_transport.home_of(btrim(p_student_id));
END
$$;

-- The student's registration: the linked driver and its car, the positions above, and the school's
-- phones (the transport complaints line as the administration's, then the inquiries line and the
-- school's own phone), which an unregistered student needs most.
CREATE OR REPLACE FUNCTION public.norvo_transport_student_info(p_school_id text, p_student_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.own_student(p_school_id, p_student_id);
    school_key text := btrim(p_school_id);
    student_key text := btrim(p_student_id);
    link jsonb := norvo_transport.student_link(p_school_id, p_student_id);
    driver jsonb;
    school jsonb := coalesce(norvo_transport.doc('schools', school_key), '{}'::jsonb);
    answer jsonb;
BEGIN
    answer := jsonb_build_object(
        'studentId', student_key, 'schoolId', school_key, 'registered', link IS NOT NULL,
        'adminPhone', norvo_transport.text_of(school, 'dovraneTransportComplaintsPhone'),
        'contactPhone', norvo_transport.text_of(school, 'dovraneInquiriesPhone'),
        'schoolPhone', norvo_transport.text_of(school, 'phone'));
    IF link IS NULL THEN
        RETURN answer || jsonb_build_object('driverId', '', 'driverName', '', 'driverPhone', '',
                                         'vehicleType', '', 'vehicleNumber', '', 'driverLocationActive', false)
                   || norvo_transport.home_of(student_key);
    END IF;
    driver := CASE WHEN position('/' in norvo_transport.text_of(link, 'driverId')) > 0 THEN NULL
                   ELSE norvo_transport.doc('transport_drivers', norvo_transport.text_of(link, 'driverId')) END;
    driver := coalesce(driver, '{}'::jsonb);
    RETURN answer || jsonb_build_object(
            'driverId', norvo_transport.text_of(link, 'driverId'),
            'driverName', coalesce(nullif(norvo_transport.text_of(driver, 'fullName'), ''),
                                   norvo_transport.text_of(link, 'driverName')),
            'driverPhone', norvo_transport.text_of(driver, 'phone'),
            'vehicleType', norvo_transport.text_of(driver, 'vehicleType'),
            'vehicleNumber', norvo_transport.text_of(driver, 'vehicleNumber'))
        || norvo_transport.student_points(norvo_transport.text_of(link, 'driverId'), student_key);
END
$$;

-- The day's trip as the student sees it: the phase of the latest trip today of the student's
-- driver, and the positions above. No link, or no trip today: phase "none".
CREATE OR REPLACE FUNCTION public.norvo_transport_student_trip_status(p_school_id text, p_student_id text)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.own_student(p_school_id, p_student_id);
    link jsonb := norvo_transport.student_link(p_school_id, p_student_id);
    linked_driver text := norvo_transport.text_of(link, 'driverId');
    trip record;
    phase text := 'none';
BEGIN
    IF link IS NULL THEN
        RETURN jsonb_build_object('phase', phase, 'driverLocationActive', false)
            || norvo_transport.home_of(btrim(p_student_id));
    END IF;
    SELECT t.outbound_started_at, t.school_arrived_at, t.return_started_at, t.return_ended_at INTO trip
    FROM norvo_local.transport_trips t
    WHERE t.driver_id = linked_driver AND t.trip_date = current_date AND t.school_id = btrim(p_school_id)
    ORDER BY t.session_no DESC LIMIT 1;
    IF FOUND THEN
        phase := CASE
            WHEN trip.return_ended_at IS NOT NULL THEN 'completed'
            WHEN trip.return_started_at IS NOT NULL THEN 'return_active'
            WHEN trip.school_arrived_at IS NOT NULL THEN 'waiting_return'
            WHEN trip.outbound_started_at IS NOT NULL THEN 'outbound_active'
            ELSE 'none' END;
    END IF;
    RETURN jsonb_build_object('phase', phase) || norvo_transport.student_points(linked_driver, p_student_id);
END
$$;

-- The student's latest trips at the school, newest first: one row per trip the student has a
-- status on, at most p_limit (1 to 20; 20 when missing).
CREATE OR REPLACE FUNCTION public.norvo_transport_student_trip_history(p_school_id text, p_student_id text,
                                                                       p_limit integer DEFAULT 20)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.own_student(p_school_id, p_student_id);
    wanted integer := least(greatest(coalesce(p_limit, 20), 1), 20);
BEGIN
    RETURN (SELECT coalesce(jsonb_agg(h.item ORDER BY h.trip_date DESC, h.session_no DESC, h.driver_id), '[]'::jsonb)
            FROM (SELECT s.trip_date, s.session_no, s.driver_id, jsonb_build_object(
                         'date', to_char(s.trip_date, 'YYYY-MM-DD'),
                         'outboundState', coalesce(s.outbound_status, ''),
                         'returnState', coalesce(s.return_status, ''),
                         'outboundArrivedAt', norvo_transport.student_view_time(s.outbound_arrived_at),
                         'schoolArrivedAt', norvo_transport.student_view_time(t.school_arrived_at),
                         'returnStartedAt', norvo_transport.student_view_time(t.return_started_at),
                         'deliveredHomeAt', norvo_transport.student_view_time(s.delivered_home_at)) AS item
                  FROM norvo_local.transport_trip_students s
                  JOIN norvo_local.transport_trips t
                    ON t.driver_id = s.driver_id AND t.trip_date = s.trip_date AND t.session_no = s.session_no
                  WHERE s.student_id = btrim(p_student_id) AND t.school_id = btrim(p_school_id)
                  ORDER BY s.trip_date DESC, s.session_no DESC, s.driver_id
                  LIMIT wanted) h);
END
$$;

-- Stores the student's home point (pick-up and drop-off) for its driver's list and map. A point
-- outside the globe, or not a finite number (JSON has none: NaN and infinity arrive as null or as
-- the texts PostgreSQL reads as such, and NaN sorts above every number), is refused.
CREATE OR REPLACE FUNCTION public.norvo_transport_set_student_home(p_school_id text, p_student_id text,
                                                                   p_latitude double precision,
                                                                   p_longitude double precision)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.own_student(p_school_id, p_student_id);
BEGIN
    IF p_latitude IS NULL OR p_longitude IS NULL
       OR NOT (p_latitude BETWEEN -90 AND 90) OR NOT (p_longitude BETWEEN -180 AND 180) THEN
        RAISE EXCEPTION 'موقع المنزل غير صالح: خط العرض بين -90 و90 وخط الطول بين -180 و180'
            USING ERRCODE = '22023';
    END IF;
    INSERT INTO norvo_local.transport_student_homes (student_id, latitude, longitude, updated_at)
    VALUES (btrim(p_student_id), p_latitude, p_longitude, now())
    ON CONFLICT (student_id) DO UPDATE
        SET latitude = EXCLUDED.latitude, longitude = EXCLUDED.longitude, updated_at = EXCLUDED.updated_at;
END
$$;

REVOKE ALL ON FUNCTION norvo_transport.own_student(text, text), norvo_transport.student_view_time(timestamptz),
    norvo_transport.student_link(text, text), norvo_transport.student_points(text, text) FROM PUBLIC;
DO $$
DECLARE
    f text;
BEGIN
    FOREACH f IN ARRAY ARRAY[
        'norvo_transport_student_info(text, text)',
        'norvo_transport_student_trip_status(text, text)',
        'norvo_transport_student_trip_history(text, text, integer)',
        'norvo_transport_set_student_home(text, text, double precision, double precision)'] LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION public.%s FROM PUBLIC, anon', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION public.%s TO authenticated, service_role', f);
    END LOOP;
END
$$;

-- The rules table is emptied and refilled by 030 at every start, so these rows are simply added.
--   * The switch: a student's own profile under its user id is its own to change already; one
--     under an older id (naming its uid, or of its sign-in e-mail) takes the switch and nothing else.
--   * The switch's read of the students document is the student's own read of 030.
--   * A driver's pushes find the accounts of its own students (their transport link names the
--     driver): only what addressing a push and the switch need, and of no other student.
INSERT INTO norvo_access.rules (collection, operation, roles, scope, scope_fields, fields, changes, note) VALUES
    ('users', 'update', '{student}', 'own', '{uid,_record}', NULL,
     '{transportNotificationsEnabled,transportNotificationsUpdatedAt}',
     'transport notice switch on the student''s profile under an older id'),
    ('users', 'read', '{driver}', 'own', '{_driverStudent}',
     '{uid,userUid,studentId,transportNotificationsEnabled,_deleted}', NULL,
     'transport pushes: the accounts of the students linked to the driver');
