-- School transport trips: a driver's trips of a day (the database's calendar day), numbered from 1,
-- each with its two legs and every student's status on them, and the drivers' last positions.
-- Only the trip and position procedures write these tables; the students' and contractors'
-- readers read them through their own procedures.

-- One trip of a driver on a day; a leg's step is taken once its time is set. A cancelled trip loses
-- its steps and its students' statuses but keeps its row, so that its number is not given again
-- that day: the driver's device sends each notice once per trip number, and a trip started after a
-- cancel must notify the students afresh. A row without a start time is therefore no trip.
CREATE TABLE IF NOT EXISTS norvo_local.transport_trips (
    driver_id text NOT NULL,
    trip_date date NOT NULL DEFAULT current_date,
    session_no integer NOT NULL CHECK (session_no > 0),
    school_id text NOT NULL,
    contractor_id text NOT NULL DEFAULT '',
    outbound_started_at timestamptz,
    school_arrived_at timestamptz,      -- the outbound leg ended
    return_started_at timestamptz,
    return_ended_at timestamptz,
    PRIMARY KEY (driver_id, trip_date, session_no)
);
REVOKE ALL ON norvo_local.transport_trips FROM PUBLIC;

-- A student's statuses on one trip: no outbound status while waited for, no return status while
-- riding home. One row per student, so that events for different students never meet on a row.
CREATE TABLE IF NOT EXISTS norvo_local.transport_trip_students (
    driver_id text NOT NULL,
    trip_date date NOT NULL,
    session_no integer NOT NULL,
    student_id text NOT NULL,
    student_name text NOT NULL DEFAULT '',
    outbound_status text CHECK (outbound_status IN ('arrived', 'boarded', 'absent')),
    outbound_arrived_at timestamptz,    -- the driver reached the student's home
    outbound_event_at timestamptz,      -- the latest outbound event
    return_status text CHECK (return_status IN ('not_boarded', 'delivered')),
    delivered_home_at timestamptz,
    PRIMARY KEY (driver_id, trip_date, session_no, student_id),
    FOREIGN KEY (driver_id, trip_date, session_no)
        REFERENCES norvo_local.transport_trips (driver_id, trip_date, session_no) ON DELETE CASCADE
);
CREATE INDEX IF NOT EXISTS transport_trip_students_by_student
    ON norvo_local.transport_trip_students (student_id, trip_date DESC, session_no DESC);
REVOKE ALL ON norvo_local.transport_trip_students FROM PUBLIC;

-- A driver's last published position; sharing stopped keeps the position with is_active false.
CREATE TABLE IF NOT EXISTS norvo_local.transport_driver_locations (
    driver_id text PRIMARY KEY,
    school_id text NOT NULL,
    contractor_id text NOT NULL DEFAULT '',
    latitude double precision NOT NULL,
    longitude double precision NOT NULL,
    accuracy double precision,
    speed double precision,
    heading double precision,
    trip_type text NOT NULL DEFAULT '',
    is_active boolean NOT NULL DEFAULT true,
    updated_at timestamptz NOT NULL DEFAULT now()
);
REVOKE ALL ON norvo_local.transport_driver_locations FROM PUBLIC;

-- The procedures of a driver's day. Trip and position calls come only from the driver they name:
-- a signed-in, active account of role driver whose profile's driverId, schoolId and contractorId
-- agree with its transport_drivers record, which names the account's uid (a user may edit its own
-- profile, but no client writes the drivers' records). Students named in an event must be linked
-- to that driver. The positions are read by the school's contractor of the drivers. A refused call
-- raises its message and changes nothing.
--
-- Steps of a trip, each taken in this order, and what else is refused:
--   start_outbound   with no trip today, after a completed or a cancelled one: the next number;
--                    while the outbound leg runs: nothing to do; at school or on the return leg:
--                    refused (end or cancel the trip first);
--   outbound_event   only while the outbound leg runs; "boarded" only after "arrived"; a boarded
--                    student keeps that status;
--   arrive_school    only while the outbound leg runs (again later: nothing to do);
--   start_return     only after the arrival at school and before the return ended; again while the
--                    return leg runs it replaces who does not ride, and a drop-off stays;
--   delivered_home   only while the return leg runs, never for a student who does not ride;
--   end_return       only after the return started (again later: nothing to do);
--   cancel           a running trip; with no trip nothing to do; a completed trip stays.
-- Leg steps of one driver queue on a lock of the driver; the students' events take a shared lock
-- of the trip row only, so that events for different students run at once, and each writes its
-- student's row in one statement.

-- The driver the caller is, at the school (and of the contractor, when p_contractor_id is given);
-- raises for anyone else.
CREATE OR REPLACE FUNCTION norvo_transport.acting_driver(p_school_id text, p_driver_id text,
                                                         p_contractor_id text DEFAULT NULL) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    profile jsonb := norvo_transport.active_profile();
    school text := btrim(coalesce(p_school_id, ''));
    id text := btrim(coalesce(p_driver_id, ''));
    contractor text := btrim(coalesce(p_contractor_id, ''));
    driver jsonb;
BEGIN
    IF norvo_transport.text_of(profile, 'role') <> 'driver' THEN
        RAISE EXCEPTION 'هذه العملية متاحة لسائق النقل فقط' USING ERRCODE = '42501';
    END IF;
    IF id = '' OR position('/' in id) > 0 OR norvo_transport.text_of(profile, 'driverId') <> id THEN
        RAISE EXCEPTION 'لا يمكنك العمل باسم سائق آخر' USING ERRCODE = '42501';
    END IF;
    driver := norvo_transport.doc('transport_drivers', id);
    IF driver IS NULL OR norvo_transport.text_of(driver, 'uid') <> profile ->> '_uid' THEN
        RAISE EXCEPTION 'لا يمكنك العمل باسم سائق آخر' USING ERRCODE = '42501';
    END IF;
    IF lower(coalesce(driver ->> 'isActive', 'true')) = 'false' THEN
        RAISE EXCEPTION 'حساب السائق موقوف' USING ERRCODE = '42501';
    END IF;
    IF school = '' OR norvo_transport.text_of(driver, 'schoolId') <> school
       OR norvo_transport.text_of(profile, 'schoolId') <> school THEN
        RAISE EXCEPTION 'هذه المدرسة ليست مدرسة السائق' USING ERRCODE = '42501';
    END IF;
    IF p_contractor_id IS NOT NULL AND (contractor = '' OR norvo_transport.text_of(driver, 'contractorId') <> contractor
                                        OR norvo_transport.text_of(profile, 'contractorId') <> contractor) THEN
        RAISE EXCEPTION 'المتعهد ليس متعهد هذا السائق' USING ERRCODE = '42501';
    END IF;
    RETURN driver || jsonb_build_object('driverId', id, '_uid', profile ->> '_uid');
END
$$;

-- The transport link of a student to the driver (its studentName among it); raises unless the
-- student is linked to that driver at the driver's school.
CREATE OR REPLACE FUNCTION norvo_transport.driver_link(p_driver jsonb, p_student_id text) RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    id text := btrim(coalesce(p_student_id, ''));
    link jsonb;
BEGIN
    link := norvo_transport.doc_by_id('transport_assignments', id);
    IF link IS NULL OR link -> 'transportEnabled' IS DISTINCT FROM 'true'::jsonb
       OR norvo_transport.text_of(link, 'driverId') <> p_driver ->> 'driverId'
       OR norvo_transport.text_of(link, 'schoolId') <> norvo_transport.text_of(p_driver, 'schoolId') THEN
        RAISE EXCEPTION 'الطالب ليس من طلاب هذا السائق' USING ERRCODE = '42501';
    END IF;
    RETURN link || jsonb_build_object('studentId', id);
END
$$;

-- Queues the leg steps of one driver (a new trip's number is read and taken under it).
CREATE OR REPLACE FUNCTION norvo_transport.lock_driver_day(p_driver_id text) RETURNS void
    LANGUAGE sql VOLATILE SET search_path = ''
AS $$ SELECT pg_advisory_xact_lock(hashtext('norvo_transport_trip:' || p_driver_id)) $$;

-- The driver's latest trip of today for a leg step, its row locked once the driver's other leg
-- steps are done; all NULL when there is none.
CREATE OR REPLACE FUNCTION norvo_transport.trip_for_leg(p_driver_id text) RETURNS norvo_local.transport_trips
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    PERFORM norvo_transport.lock_driver_day(p_driver_id);
    SELECT t.* INTO trip FROM norvo_local.transport_trips t
    WHERE t.driver_id = p_driver_id AND t.trip_date = current_date ORDER BY t.session_no DESC LIMIT 1 FOR UPDATE;
    RETURN trip;
END
$$;

-- The same for a student's event: its lock is shared with the other students' events; a leg step
-- waits for it, and it for a leg step.
CREATE OR REPLACE FUNCTION norvo_transport.trip_for_event(p_driver_id text) RETURNS norvo_local.transport_trips
    LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    SELECT t.* INTO trip FROM norvo_local.transport_trips t
    WHERE t.driver_id = p_driver_id AND t.trip_date = current_date ORDER BY t.session_no DESC LIMIT 1 FOR SHARE;
    RETURN trip;
END
$$;

-- The student's name for its status rows: the one sent, else the link's.
CREATE OR REPLACE FUNCTION norvo_transport.student_name_of(p_link jsonb, p_student_name text) RETURNS text
    LANGUAGE sql IMMUTABLE SET search_path = ''
AS $$ SELECT coalesce(nullif(btrim(coalesce(p_student_name, '')), ''), norvo_transport.text_of(p_link, 'studentName')) $$;

CREATE OR REPLACE FUNCTION public.norvo_transport_trip_start_outbound(p_school_id text, p_contractor_id text,
                                                                      p_driver_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id, coalesce(p_contractor_id, ''));
    id text := driver ->> 'driverId';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    trip := norvo_transport.trip_for_leg(id);
    IF trip.outbound_started_at IS NOT NULL AND trip.return_ended_at IS NULL THEN
        IF trip.school_arrived_at IS NULL THEN
            RETURN;
        END IF;
        RAISE EXCEPTION 'رحلة اليوم لم تنتهِ بعد: أنهِ رحلة العودة أو ألغِ الرحلة أولًا';
    END IF;
    INSERT INTO norvo_local.transport_trips (driver_id, trip_date, session_no, school_id, contractor_id, outbound_started_at)
    VALUES (id, current_date, coalesce(trip.session_no, 0) + 1, btrim(p_school_id), btrim(p_contractor_id), now());
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_transport_trip_outbound_event(p_school_id text, p_driver_id text,
                                                                      p_student_id text, p_student_name text,
                                                                      p_event text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id);
    link jsonb := norvo_transport.driver_link(driver, p_student_id);
    id text := driver ->> 'driverId';
    student text := link ->> 'studentId';
    event text := btrim(coalesce(p_event, ''));
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    IF event NOT IN ('arrived', 'boarded', 'absent') THEN
        RAISE EXCEPTION 'حالة الطالب غير معروفة' USING ERRCODE = '22023';
    END IF;
    trip := norvo_transport.trip_for_event(id);
    IF trip.outbound_started_at IS NULL OR trip.school_arrived_at IS NOT NULL THEN
        RAISE EXCEPTION 'لا توجد رحلة ذهاب جارية';
    END IF;
    IF event = 'boarded' THEN
        UPDATE norvo_local.transport_trip_students s
        SET outbound_status = 'boarded', outbound_event_at = now(),
            student_name = norvo_transport.student_name_of(link, p_student_name)
        WHERE s.driver_id = id AND s.trip_date = trip.trip_date AND s.session_no = trip.session_no
          AND s.student_id = student AND s.outbound_status = 'arrived';
        IF NOT FOUND THEN
            RAISE EXCEPTION 'سجّل وصول السائق إلى الطالب أولًا (mark driver arrival first)';
        END IF;
        RETURN;
    END IF;
    INSERT INTO norvo_local.transport_trip_students AS s (driver_id, trip_date, session_no, student_id, student_name,
                                                          outbound_status, outbound_arrived_at, outbound_event_at)
    VALUES (id, trip.trip_date, trip.session_no, student, norvo_transport.student_name_of(link, p_student_name),
            event, CASE WHEN event = 'arrived' THEN now() END, now())
    ON CONFLICT (driver_id, trip_date, session_no, student_id) DO UPDATE
        SET outbound_status = EXCLUDED.outbound_status,
            outbound_arrived_at = coalesce(s.outbound_arrived_at, EXCLUDED.outbound_arrived_at),
            outbound_event_at = EXCLUDED.outbound_event_at, student_name = EXCLUDED.student_name
        WHERE s.outbound_status IS DISTINCT FROM 'boarded';
    IF NOT FOUND THEN
        RAISE EXCEPTION 'الطالب ركب السيارة ولا تتغير حالته في رحلة الذهاب';
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_transport_trip_arrive_school(p_school_id text, p_driver_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id);
    id text := driver ->> 'driverId';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    trip := norvo_transport.trip_for_leg(id);
    IF trip.outbound_started_at IS NULL OR trip.return_ended_at IS NOT NULL THEN
        RAISE EXCEPTION 'لا توجد رحلة ذهاب جارية';
    END IF;
    IF trip.school_arrived_at IS NOT NULL THEN
        RETURN;
    END IF;
    UPDATE norvo_local.transport_trips t SET school_arrived_at = now()
    WHERE t.driver_id = id AND t.trip_date = trip.trip_date AND t.session_no = trip.session_no;
END
$$;

-- p_not_boarded_ids: a JSON array of the ids of the driver's students who do not ride home.
CREATE OR REPLACE FUNCTION public.norvo_transport_trip_start_return(p_school_id text, p_contractor_id text,
                                                                    p_driver_id text, p_not_boarded_ids jsonb)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id, coalesce(p_contractor_id, ''));
    id text := driver ->> 'driverId';
    listed jsonb := coalesce(p_not_boarded_ids, '[]'::jsonb);
    item jsonb;
    ids text[] := '{}';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    IF jsonb_typeof(listed) <> 'array' THEN
        RAISE EXCEPTION 'قائمة الطلاب غير صالحة' USING ERRCODE = '22023';
    END IF;
    FOR item IN SELECT e.value FROM jsonb_array_elements(listed) e LOOP
        IF jsonb_typeof(item) <> 'string' THEN
            RAISE EXCEPTION 'قائمة الطلاب غير صالحة' USING ERRCODE = '22023';
        END IF;
        ids := ids || (norvo_transport.driver_link(driver, item #>> '{}') ->> 'studentId');
    END LOOP;

    trip := norvo_transport.trip_for_leg(id);
    IF trip.outbound_started_at IS NULL OR trip.school_arrived_at IS NULL THEN
        RAISE EXCEPTION 'سجّل الوصول إلى المدرسة أولًا ثم ابدأ رحلة العودة';
    END IF;
    IF trip.return_ended_at IS NOT NULL THEN
        RAISE EXCEPTION 'رحلة العودة انتهت';
    END IF;
    UPDATE norvo_local.transport_trips t SET return_started_at = coalesce(t.return_started_at, now())
    WHERE t.driver_id = id AND t.trip_date = trip.trip_date AND t.session_no = trip.session_no;
    -- Those left out ride again; a drop-off stays whatever the list says.
    UPDATE norvo_local.transport_trip_students s SET return_status = NULL
    WHERE s.driver_id = id AND s.trip_date = trip.trip_date AND s.session_no = trip.session_no
      AND s.return_status = 'not_boarded' AND NOT s.student_id = ANY (ids);
    INSERT INTO norvo_local.transport_trip_students AS s (driver_id, trip_date, session_no, student_id, student_name,
                                                          return_status)
    SELECT id, trip.trip_date, trip.session_no, n.student_id,
           norvo_transport.text_of(norvo_transport.doc('transport_assignments', n.student_id), 'studentName'),
           'not_boarded'
    FROM (SELECT DISTINCT u AS student_id FROM unnest(ids) u) n
    ON CONFLICT (driver_id, trip_date, session_no, student_id) DO UPDATE SET return_status = 'not_boarded'
        WHERE s.return_status IS DISTINCT FROM 'delivered';
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_transport_trip_delivered_home(p_school_id text, p_driver_id text,
                                                                      p_student_id text, p_student_name text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id);
    link jsonb := norvo_transport.driver_link(driver, p_student_id);
    id text := driver ->> 'driverId';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    trip := norvo_transport.trip_for_event(id);
    IF trip.return_started_at IS NULL OR trip.return_ended_at IS NOT NULL THEN
        RAISE EXCEPTION 'لا توجد رحلة عودة جارية';
    END IF;
    INSERT INTO norvo_local.transport_trip_students AS s (driver_id, trip_date, session_no, student_id, student_name,
                                                          return_status, delivered_home_at)
    VALUES (id, trip.trip_date, trip.session_no, link ->> 'studentId', norvo_transport.student_name_of(link, p_student_name),
            'delivered', now())
    ON CONFLICT (driver_id, trip_date, session_no, student_id) DO UPDATE
        SET return_status = 'delivered', delivered_home_at = coalesce(s.delivered_home_at, EXCLUDED.delivered_home_at),
            student_name = EXCLUDED.student_name
        WHERE s.return_status IS DISTINCT FROM 'not_boarded';
    IF NOT FOUND THEN
        RAISE EXCEPTION 'الطالب لم يركب حافلة العودة';
    END IF;
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_transport_trip_end_return(p_school_id text, p_driver_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id);
    id text := driver ->> 'driverId';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    trip := norvo_transport.trip_for_leg(id);
    IF trip.return_started_at IS NULL THEN
        RAISE EXCEPTION 'لم تبدأ رحلة العودة بعد';
    END IF;
    IF trip.return_ended_at IS NOT NULL THEN
        RETURN;
    END IF;
    UPDATE norvo_local.transport_trips t SET return_ended_at = now()
    WHERE t.driver_id = id AND t.trip_date = trip.trip_date AND t.session_no = trip.session_no;
END
$$;

CREATE OR REPLACE FUNCTION public.norvo_transport_trip_cancel(p_school_id text, p_driver_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id);
    id text := driver ->> 'driverId';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    trip := norvo_transport.trip_for_leg(id);
    IF trip.outbound_started_at IS NULL THEN
        RETURN;
    END IF;
    IF trip.return_ended_at IS NOT NULL THEN
        RAISE EXCEPTION 'انتهت الرحلة ولا يمكن إلغاؤها';
    END IF;
    DELETE FROM norvo_local.transport_trip_students s
    WHERE s.driver_id = id AND s.trip_date = trip.trip_date AND s.session_no = trip.session_no;
    UPDATE norvo_local.transport_trips t
    SET outbound_started_at = NULL, school_arrived_at = NULL, return_started_at = NULL, return_ended_at = NULL
    WHERE t.driver_id = id AND t.trip_date = trip.trip_date AND t.session_no = trip.session_no;
END
$$;

-- Today's trip of the driver: the four steps, its number and the students' statuses (no entry:
-- waited for on the way to school, riding on the way home); no trip reads all false, 0 and empty.
CREATE OR REPLACE FUNCTION public.norvo_transport_trip_today(p_school_id text, p_driver_id text)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id);
    id text := driver ->> 'driverId';
    trip norvo_local.transport_trips%ROWTYPE;
BEGIN
    SELECT t.* INTO trip FROM norvo_local.transport_trips t
    WHERE t.driver_id = id AND t.trip_date = current_date ORDER BY t.session_no DESC LIMIT 1;
    IF trip.outbound_started_at IS NULL THEN
        RETURN jsonb_build_object('outboundStarted', false, 'outboundEnded', false, 'returnStarted', false,
                                  'returnEnded', false, 'sessionNo', 0, 'outbound', '{}'::jsonb, 'return', '{}'::jsonb);
    END IF;
    RETURN (SELECT jsonb_build_object(
                'outboundStarted', true, 'outboundEnded', trip.school_arrived_at IS NOT NULL,
                'returnStarted', trip.return_started_at IS NOT NULL, 'returnEnded', trip.return_ended_at IS NOT NULL,
                'sessionNo', trip.session_no,
                'outbound', coalesce(jsonb_object_agg(s.student_id, s.outbound_status)
                                     FILTER (WHERE s.outbound_status IS NOT NULL), '{}'::jsonb),
                'return', coalesce(jsonb_object_agg(s.student_id, s.return_status)
                                   FILTER (WHERE s.return_status IS NOT NULL), '{}'::jsonb))
            FROM norvo_local.transport_trip_students s
            WHERE s.driver_id = id AND s.trip_date = trip.trip_date AND s.session_no = trip.session_no);
END
$$;

-- Publishes the driver's position: its current one, shared (isActive) on the given trip.
CREATE OR REPLACE FUNCTION public.norvo_transport_driver_location_update(p_school_id text, p_contractor_id text,
                                                                         p_driver_id text,
                                                                         p_latitude double precision,
                                                                         p_longitude double precision,
                                                                         p_accuracy double precision,
                                                                         p_speed double precision,
                                                                         p_heading double precision,
                                                                         p_trip_type text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id, coalesce(p_contractor_id, ''));
    kind text := btrim(coalesce(p_trip_type, ''));
BEGIN
    -- NaN compares above every number, so it fails these ranges too.
    IF p_latitude IS NULL OR p_longitude IS NULL OR NOT (p_latitude BETWEEN -90 AND 90)
       OR NOT (p_longitude BETWEEN -180 AND 180) THEN
        RAISE EXCEPTION 'الموقع غير صالح' USING ERRCODE = '22023';
    END IF;
    IF kind NOT IN ('to_school', 'return') THEN
        RAISE EXCEPTION 'نوع الرحلة غير معروف' USING ERRCODE = '22023';
    END IF;
    INSERT INTO norvo_local.transport_driver_locations AS l (driver_id, school_id, contractor_id, latitude, longitude,
                                                             accuracy, speed, heading, trip_type, is_active, updated_at)
    VALUES (driver ->> 'driverId', btrim(p_school_id), btrim(p_contractor_id), p_latitude, p_longitude,
            CASE WHEN p_accuracy BETWEEN 0 AND 1e7 THEN p_accuracy END,
            CASE WHEN p_speed BETWEEN -1e4 AND 1e4 THEN p_speed END,
            CASE WHEN p_heading BETWEEN -1e4 AND 1e4 THEN p_heading END,
            kind, true, now())
    ON CONFLICT (driver_id) DO UPDATE
        SET school_id = EXCLUDED.school_id, contractor_id = EXCLUDED.contractor_id, latitude = EXCLUDED.latitude,
            longitude = EXCLUDED.longitude, accuracy = EXCLUDED.accuracy, speed = EXCLUDED.speed,
            heading = EXCLUDED.heading, trip_type = EXCLUDED.trip_type, is_active = true, updated_at = EXCLUDED.updated_at;
END
$$;

-- Ends the driver's sharing: the last position stays, no longer active.
CREATE OR REPLACE FUNCTION public.norvo_transport_driver_location_stop(p_school_id text, p_contractor_id text,
                                                                       p_driver_id text)
    RETURNS void
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    driver jsonb := norvo_transport.acting_driver(p_school_id, p_driver_id, coalesce(p_contractor_id, ''));
BEGIN
    UPDATE norvo_local.transport_driver_locations l SET is_active = false WHERE l.driver_id = driver ->> 'driverId';
END
$$;

-- The last positions of the contractor's drivers at the school, in the drivers list's order.
CREATE OR REPLACE FUNCTION public.norvo_transport_contractor_driver_locations(p_school_id text, p_contractor_id text)
    RETURNS jsonb
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    contractor jsonb := norvo_transport.acting_contractor(p_school_id, p_contractor_id);
    school text := btrim(p_school_id);
BEGIN
    RETURN (SELECT coalesce(jsonb_agg(jsonb_build_object(
                'driverId', l.driver_id, 'latitude', l.latitude, 'longitude', l.longitude,
                'heading', coalesce(l.heading, 0), 'tripType', l.trip_type,
                'updatedAt', to_char(l.updated_at AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"'),
                'isActive', l.is_active)
            ORDER BY d.created_at, d.document_id), '[]'::jsonb)
            FROM norvo_local.transport_driver_locations l
            JOIN public.norvo_documents d ON d.path = 'transport_drivers/' || l.driver_id
            WHERE l.school_id = school
              AND norvo_transport.text_of(d.data, 'contractorId') = contractor ->> 'contractorId'
              AND norvo_transport.text_of(d.data, 'schoolId') = school
              AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb);
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA norvo_transport FROM PUBLIC;
DO $$
DECLARE
    f text;
BEGIN
    FOREACH f IN ARRAY ARRAY[
        'norvo_transport_trip_start_outbound(text, text, text)',
        'norvo_transport_trip_outbound_event(text, text, text, text, text)',
        'norvo_transport_trip_arrive_school(text, text)',
        'norvo_transport_trip_start_return(text, text, text, jsonb)',
        'norvo_transport_trip_delivered_home(text, text, text, text)',
        'norvo_transport_trip_end_return(text, text)',
        'norvo_transport_trip_cancel(text, text)',
        'norvo_transport_trip_today(text, text)',
        'norvo_transport_driver_location_update(text, text, text, float8, float8, float8, float8, float8, text)',
        'norvo_transport_driver_location_stop(text, text, text)',
        'norvo_transport_contractor_driver_locations(text, text)'] LOOP
        EXECUTE format('REVOKE ALL ON FUNCTION public.%s FROM PUBLIC, anon', f);
        EXECUTE format('GRANT EXECUTE ON FUNCTION public.%s TO authenticated, service_role', f);
    END LOOP;
END
$$;
