-- Who reaches the photos of people (the profile-photo function) and the images of the media upload
-- service. Both stores keep their files outside the document table; their services ask these
-- functions before they read, store or remove one, with the caller as norvo_access.caller_of makes
-- it (an account without an active profile reaches nothing).
--
-- A photo is named by its kind and id, as the screens pass them. Its person is found through records
-- that person cannot write itself, and each photo is reached by those whose screens show it:
--   students (the students record of the id): read by the student itself, by the managers, teachers,
--     supervisors (not the reception desk) and transport contractors of its school, and by the
--     driver it rides with; changed by a manager of its school;
--   drivers (the transport_drivers record of the id): read and changed by the driver itself, its
--     contractor and a manager of its school;
--   contractors (the transport_contractors record of the id): the contractor itself and a manager of
--     one of its schools;
--   teachers (the users profile of the id): the teacher itself and a manager of one of its schools;
--   distinguished_students (the honour-roll entry whose id or imageId it is): read by whoever may
--     read that entry, changed by whoever may remove it. The photo is stored before its entry: until
--     an entry names it, anyone signed in may store it, and it is reached by whoever added it (the
--     id ends in "_" and that account's uid) and by a manager of one of that manager's schools;
--   the system administrator every photo. A student never changes a photo.
CREATE OR REPLACE FUNCTION norvo_access.photo_permits(p_caller jsonb, p_action text, p_kind text, p_id text)
    RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    uid text := p_caller ->> 'uid';
    caller_role text := coalesce(p_caller ->> 'role', '');
    reading boolean := p_action = 'get';
    person jsonb;
    adder text;
BEGIN
    IF uid IS NULL OR caller_role = '' OR p_id IS NULL OR p_action IS NULL
       OR p_action NOT IN ('get', 'upload', 'delete') THEN
        RETURN false;
    END IF;
    IF coalesce((p_caller ->> 'admin')::boolean, false) THEN
        RETURN true;
    END IF;
    IF NOT reading AND caller_role = 'student' THEN
        RETURN false;
    END IF;

    IF p_kind = 'students' THEN
        SELECT d.data INTO person FROM public.norvo_documents d
        WHERE d.collection_path = 'students' AND d.document_id = p_id AND jsonb_typeof(d.data) = 'object'
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
        IF caller_role = 'student' THEN
            RETURN (p_caller ->> 'studentId' <> '' AND p_caller ->> 'studentId' = p_id)
                OR (person IS NOT NULL AND btrim(coalesce(person ->> 'userUid', '')) = uid);
        END IF;
        IF caller_role = 'driver' THEN
            RETURN reading AND norvo_access.rides_with_driver(jsonb_build_object('studentId', p_id), uid);
        END IF;
        -- The reception desk is a monitor account of the inquiry kind (accountType, else appRole):
        -- its screens show teachers' attendance, no student.
        IF caller_role = 'monitor' AND EXISTS (
               SELECT 1 FROM (SELECT norvo_submission.active_profile(uid) AS p) x
               WHERE btrim(coalesce(CASE WHEN x.p ? 'accountType' THEN x.p ->> 'accountType' ELSE x.p ->> 'appRole' END,
                                    '')) = 'inquiry') THEN
            RETURN false;
        END IF;
        RETURN person IS NOT NULL
           AND caller_role = ANY (CASE WHEN reading THEN ARRAY['manager', 'teacher', 'monitor', 'contractor']
                                       ELSE ARRAY['manager'] END)
           AND norvo_access.in_scope(p_caller, 'school', '{schoolId}', p_id, person);
    END IF;

    IF p_kind = 'drivers' THEN
        -- The record the transport procedures alone write; a driver's own profile names it, but the
        -- profile is not proof: its owner writes it.
        SELECT d.data INTO person FROM public.norvo_documents d
        WHERE d.collection_path = 'transport_drivers' AND d.document_id = p_id AND jsonb_typeof(d.data) = 'object'
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
        RETURN person IS NOT NULL AND (
            btrim(coalesce(person ->> 'uid', '')) = uid
            OR (caller_role = 'contractor' AND (
                    btrim(coalesce(person ->> 'contractorUid', '')) = uid
                    OR EXISTS (SELECT 1 FROM public.norvo_documents k
                               WHERE k.collection_path = 'transport_contractors'
                                 AND k.document_id = btrim(coalesce(person ->> 'contractorId', ''))
                                 AND btrim(coalesce(k.data ->> 'uid', '')) = uid
                                 AND coalesce(k.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb)))
            OR (caller_role = 'manager' AND norvo_access.in_scope(p_caller, 'school', '{schoolId}', p_id, person)));
    END IF;

    IF p_kind = 'contractors' THEN
        SELECT d.data INTO person FROM public.norvo_documents d
        WHERE d.collection_path = 'transport_contractors' AND d.document_id = p_id AND jsonb_typeof(d.data) = 'object'
          AND coalesce(d.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb;
        RETURN person IS NOT NULL AND (
            btrim(coalesce(person ->> 'uid', '')) = uid
            OR (caller_role = 'manager' AND norvo_access.in_scope(p_caller, 'school', '{schoolId,schoolIds}', p_id, person)));
    END IF;

    IF p_kind = 'teachers' THEN
        RETURN EXISTS (
            SELECT 1 FROM public.norvo_documents u
            WHERE u.collection_path = 'users'
              AND (u.document_id = p_id
                   OR (u.data OPERATOR(norvo_access.@>) jsonb_build_object('uid', p_id) AND u.data ->> 'uid' = p_id))
              AND jsonb_typeof(u.data) = 'object' AND coalesce(u.data -> '_deleted', 'false'::jsonb) <> 'true'::jsonb
              AND (u.document_id = uid OR btrim(coalesce(u.data ->> 'uid', '')) = uid
                   OR (caller_role = 'manager'
                       AND norvo_access.in_scope(p_caller, 'school', '{schoolId,schoolIds,_assignments}',
                                                 u.document_id, u.data))));
    END IF;

    IF p_kind = 'distinguished_students' THEN
        IF EXISTS (SELECT 1 FROM public.norvo_documents e
                   WHERE e.collection_path = 'distinguished_students'
                     AND (e.document_id = p_id OR e.data ->> 'imageId' = p_id)) THEN
            RETURN EXISTS (SELECT 1 FROM public.norvo_documents e
                           WHERE e.collection_path = 'distinguished_students'
                             AND (e.document_id = p_id OR e.data ->> 'imageId' = p_id)
                             AND norvo_access.permits(p_caller, CASE WHEN reading THEN 'read' ELSE 'delete' END,
                                                      'distinguished_students', e.document_id, e.data));
        END IF;
        adder := CASE WHEN position('_' in p_id) > 0 THEN substr(p_id, position('_' in p_id) + 1) ELSE '' END;
        RETURN p_action = 'upload'
            OR (adder <> '' AND adder = uid)
            OR (caller_role = 'manager' AND adder <> '' AND EXISTS (
                    SELECT 1 FROM public.norvo_documents u
                    WHERE u.collection_path = 'users' AND (u.document_id = adder OR u.data ->> 'uid' = adder)
                      AND btrim(coalesce(u.data ->> 'role', '')) = 'manager'
                      AND norvo_access.in_scope(p_caller, 'school', '{schoolId,schoolIds}', u.document_id, u.data)));
    END IF;
    RETURN false;
END
$$;
REVOKE ALL ON FUNCTION norvo_access.photo_permits(jsonb, text, text, text) FROM PUBLIC;

-- The media upload service keeps the lesson photos of teachers and the exam question pages of the
-- exam committee: an active teacher or committee account of at least one school uploads (the
-- bucket is public, so a role alone is not enough); an image is removed by the account that
-- uploaded it, or by the system administrator. p_uploader: the uid the service
-- recorded with the image (NULL or empty for an image stored without one).
CREATE OR REPLACE FUNCTION norvo_access.media_permits(p_caller jsonb, p_action text, p_uploader text)
    RETURNS boolean
    LANGUAGE sql STABLE SET search_path = ''
AS $$
    SELECT p_caller ->> 'uid' IS NOT NULL AND coalesce(p_caller ->> 'role', '') <> '' AND CASE p_action
        WHEN 'upload' THEN p_caller ->> 'role' IN ('teacher', 'examCommittee')
                           AND jsonb_array_length(coalesce(p_caller -> 'schools', '[]'::jsonb)) > 0
        WHEN 'delete' THEN coalesce((p_caller ->> 'admin')::boolean, false)
                           OR (coalesce(p_uploader, '') <> '' AND p_uploader = p_caller ->> 'uid')
        ELSE false END
$$;
REVOKE ALL ON FUNCTION norvo_access.media_permits(jsonb, text, text) FROM PUBLIC;

-- The same answers for the services of the hosted platform, asked with the caller's own token:
-- whether the signed-in caller may get, upload or delete that photo, and whether it may upload to
-- the media service or delete an image that the given uid uploaded.
CREATE OR REPLACE FUNCTION public.norvo_profile_photo_allowed(p_action text, p_kind text, p_id text) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
BEGIN
    IF who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    RETURN norvo_access.photo_permits(who, p_action, p_kind, p_id);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_profile_photo_allowed(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.norvo_profile_photo_allowed(text, text, text) TO authenticated, service_role;

CREATE OR REPLACE FUNCTION public.norvo_media_allowed(p_action text, p_uploader text DEFAULT NULL) RETURNS boolean
    LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = ''
AS $$
DECLARE
    who jsonb := norvo_access.caller();
BEGIN
    IF who ->> 'uid' IS NULL THEN
        RAISE EXCEPTION 'سجّل الدخول أولاً' USING ERRCODE = '42501';
    END IF;
    RETURN norvo_access.media_permits(who, p_action, p_uploader);
END
$$;
REVOKE ALL ON FUNCTION public.norvo_media_allowed(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.norvo_media_allowed(text, text) TO authenticated, service_role;
