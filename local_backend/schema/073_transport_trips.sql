-- School transport trips: a driver's trips of a day (the database's calendar day), numbered from 1,
-- each with its two legs and every student's status on them, and the drivers' last positions.
-- Only the trip and position procedures write these tables; the students' and contractors'
-- readers read them through their own procedures.

-- One trip of a driver on a day; a leg's step is taken once its time is set. A cancelled trip is
-- deleted with its students' statuses.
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
